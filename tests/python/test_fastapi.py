"""FastAPI projects laid out the way real ones are, through `scan` and the
request exchange of `analyze`: the entrypoint a Python developer would type
on the command line, how sure the analysis is of it, and the diagnostics
that explain the rest."""

import pytest

import _vossik
from repo_trees import analyze_exchange, inventory, scan_and_analyze, write_tree

# What a deploy tool tells `analyze` about where entry scripts may be.
ENTRY_PATTERNS = {"script_patterns": ["main.py", "app.py", "api.py", "__init__.py"]}

GITIGNORE = "__pycache__/\n*.pyc\n.venv/\n.env\n"

SINGLE_FILE = {
    ".gitignore": GITIGNORE,
    "requirements.txt": "fastapi[standard]==0.115.6\nsqlmodel>=0.0.22\n",
    "main.py": '''from typing import Union

from fastapi import FastAPI

app = FastAPI()


@app.get("/")
def read_root():
    return {"Hello": "World"}


@app.get("/items/{item_id}")
def read_item(item_id: int, q: Union[str, None] = None):
    return {"item_id": item_id, "q": q}
''',
}

ROUTERS = '''from fastapi import APIRouter

from app.api.routes import items, users

api_router = APIRouter()
api_router.include_router(users.router)
api_router.include_router(items.router)
'''

# The application package with its routers in app/api, as project
# generators lay it out.
APP_PACKAGE = {
    ".gitignore": GITIGNORE,
    "pyproject.toml": '''[project]
name = "app"
version = "0.1.0"
requires-python = ">=3.10,<4.0"
dependencies = [
    "fastapi[standard]<1.0.0,>=0.114.2",
    "pydantic-settings<3.0.0,>=2.2.1",
    "sqlmodel<1.0.0,>=0.0.21",
]

[dependency-groups]
dev = ["pytest<8.0.0,>=7.4.3", "mypy<2.0.0,>=1.8.0"]
''',
    "uv.lock": "version = 1\n",
    "app/__init__.py": "",
    "app/main.py": '''from fastapi import FastAPI
from fastapi.routing import APIRoute

from app.api.main import api_router
from app.core.config import settings


def custom_generate_unique_id(route: APIRoute) -> str:
    return f"{route.tags[0]}-{route.name}"


app = FastAPI(
    title=settings.PROJECT_NAME,
    openapi_url=f"{settings.API_V1_STR}/openapi.json",
    generate_unique_id_function=custom_generate_unique_id,
)

app.include_router(api_router, prefix=settings.API_V1_STR)
''',
    "app/api/__init__.py": "",
    "app/api/main.py": ROUTERS,
    "app/api/deps.py": "from typing import Annotated\n\nfrom fastapi import Depends\n",
    "app/api/routes/__init__.py": "",
    "app/api/routes/items.py": 'from fastapi import APIRouter\n\nrouter = APIRouter(prefix="/items", tags=["items"])\n',
    "app/api/routes/users.py": 'from fastapi import APIRouter\n\nrouter = APIRouter(prefix="/users", tags=["users"])\n',
    "app/core/__init__.py": "",
    "app/core/config.py": 'class Settings:\n    PROJECT_NAME = "app"\n    API_V1_STR = "/api/v1"\n\n\nsettings = Settings()\n',
    "tests/__init__.py": "",
    "tests/conftest.py": "import pytest\n\nfrom app.main import app\n",
}

# An installable distribution under src/, built by hatchling.
SRC_LAYOUT = {
    "pyproject.toml": '''[project]
name = "inventory-service"
version = "1.2.0"
dependencies = ["fastapi>=0.110", "uvicorn[standard]>=0.29"]

[build-system]
requires = ["hatchling"]
build-backend = "hatchling.build"
''',
    "src/inventory_service/__init__.py": '__version__ = "1.2.0"\n',
    "src/inventory_service/main.py": '''from fastapi import FastAPI

from inventory_service.routes import router

app = FastAPI(title="Inventory")
app.include_router(router)
''',
    "src/inventory_service/routes.py": "from fastapi import APIRouter\n\nrouter = APIRouter()\n",
    "tests/test_main.py": "from inventory_service.main import app\n",
}

# A factory annotated to return the application, called at module level:
# the module offers the object it built.
FACTORY_BOUND = {
    "requirements.txt": "fastapi==0.111.0\nuvicorn==0.30.1\n",
    "app/__init__.py": "",
    "app/main.py": '''from fastapi import FastAPI
from fastapi.middleware.cors import CORSMiddleware

from app.routers import health


def get_application() -> FastAPI:
    application = FastAPI(title="orders")
    application.add_middleware(CORSMiddleware, allow_origins=["*"])
    application.include_router(health.router)
    return application


app = get_application()
''',
    "app/routers/__init__.py": "",
    "app/routers/health.py": 'from fastapi import APIRouter\n\nrouter = APIRouter()\n\n\n@router.get("/health")\ndef health():\n    return "ok"\n',
}

# A factory the runner has to call: no object at module level.
FACTORY_ONLY = {
    "requirements.txt": "fastapi\n",
    "main.py": '''from fastapi import FastAPI
from starlette.routing import Route


async def homepage(request):
    ...


def create_app():
    routes = [Route("/", homepage)]
    return FastAPI(routes=routes, debug=False)
''',
}

# The application object bound in the package's __init__.py.
PACKAGE_INIT = {
    "requirements.txt": "fastapi-slim>=0.112\n",
    "service/__init__.py": '''from fastapi import FastAPI

from .routes import router

app = FastAPI()
app.include_router(router)
''',
    "service/routes.py": "from fastapi import APIRouter\n\nrouter = APIRouter()\n",
}

# A full-stack repository: the API in backend/ (uv, its entrypoint named in
# [tool.fastapi]) and a web client in frontend/.
FULL_STACK = {
    ".gitignore": "node_modules/\n.venv/\n",
    "README.md": "# Full stack\n",
    "backend/pyproject.toml": '''[project]
name = "backend"
version = "0.1.0"
requires-python = ">=3.12"
dependencies = ["fastapi[standard]>=0.115", "sqlmodel>=0.0.22", "alembic>=1.13"]

[dependency-groups]
dev = ["pytest>=8", "ruff>=0.6"]

[tool.fastapi]
entrypoint = "app.main:app"
''',
    "backend/uv.lock": "version = 1\n",
    "backend/.python-version": "3.12\n",
    "backend/app/__init__.py": "",
    "backend/app/main.py": APP_PACKAGE["app/main.py"],
    "backend/app/api/__init__.py": "",
    "backend/app/api/main.py": ROUTERS,
    "backend/app/api/routes/__init__.py": "",
    "backend/app/api/routes/items.py": APP_PACKAGE["app/api/routes/items.py"],
    "backend/app/api/routes/users.py": APP_PACKAGE["app/api/routes/users.py"],
    "frontend/package.json": '''{
  "name": "frontend",
  "private": true,
  "type": "module",
  "scripts": {"dev": "vite", "build": "tsc -p tsconfig.build.json && vite build"},
  "dependencies": {"react": "^18.3.1", "react-dom": "^18.3.1"},
  "devDependencies": {"@vitejs/plugin-react-swc": "^3.7.0", "typescript": "^5.6.2", "vite": "^5.4.8"}
}
''',
    "frontend/index.html": '<!doctype html><div id="root"></div><script type="module" src="/src/main.tsx"></script>\n',
    "frontend/src/main.tsx": 'import { createRoot } from "react-dom/client"\n',
    "frontend/tsconfig.json": "{}\n",
    "frontend/vite.config.ts": 'import { defineConfig } from "vite"\nexport default defineConfig({})\n',
}

# Poetry, with FastAPI only in the development group: nothing a standard
# installer reads installs it.
POETRY_DEV_ONLY = {
    "pyproject.toml": '''[tool.poetry]
name = "reports"
version = "0.3.0"
description = ""
authors = ["Team <team@example.com>"]

[tool.poetry.dependencies]
python = "^3.11"
pandas = "^2.2"

[tool.poetry.group.dev.dependencies]
fastapi = "^0.110.0"
uvicorn = "^0.29.0"

[build-system]
requires = ["poetry-core"]
build-backend = "poetry.core.masonry.api"
''',
    "poetry.lock": "# This file is automatically @generated by Poetry\n",
    "main.py": "from fastapi import FastAPI\n\napp = FastAPI()\n",
}

# A factory that builds the application in a variable and returns it: what
# a person would call a factory, but not recognised statically.
FACTORY_VIA_VARIABLE = {
    "requirements.txt": "fastapi\n",
    "main.py": '''from fastapi import FastAPI

from routes import router


def create_app():
    app = FastAPI()
    app.include_router(router)
    return app
''',
    "routes.py": "from fastapi import APIRouter\n\nrouter = APIRouter()\n",
}

LAYOUTS = {
    "single file": (SINGLE_FILE, None, ("main", "app", ".", False, "inferred"), "high", []),
    "application package": (APP_PACKAGE, None, ("app.main", "app", ".", False, "inferred"), "high", []),
    "src layout": (SRC_LAYOUT, None, ("inventory_service.main", "app", "src", False, "inferred"), "medium",
                   ["VX111"]),
    "factory bound at module level": (FACTORY_BOUND, None, ("app.main", "app", ".", False, "inferred"), "high", []),
    "factory only": (FACTORY_ONLY, None, ("main", "create_app", ".", True, "inferred"), "medium", ["VX112"]),
    "object in the package's __init__.py": (PACKAGE_INIT, None, ("service", "app", ".", False, "inferred"),
                                            "medium", ["VX111"]),
    "full stack": (FULL_STACK, "backend", ("app.main", "app", "backend", False, "tool-fastapi"), "high", []),
    "poetry development group": (POETRY_DEV_ONLY, None, ("main", "app", ".", False, "inferred"), "medium",
                                 ["VX202", "VX301", "VX306", "VX307"]),
    "factory through a variable": (FACTORY_VIA_VARIABLE, None, None, "medium", ["VX103"]),
}


def fastapi_application(result, directory):
    (application,) = [a for a in result.applications if a.application_dir == (directory or ".")]
    return application


@pytest.mark.parametrize("name", LAYOUTS)
def test_real_layouts(tmp_path, name):
    files, directory, entrypoint, confidence, diagnostics = LAYOUTS[name]
    result = scan_and_analyze(tmp_path, files, analyze_options={"hints": ENTRY_PATTERNS})
    assert (result.status, result.completeness) == ("complete", "complete")
    application = fastapi_application(result, directory)
    (fastapi,) = [t for t in application.technologies if t.name == "fastapi"]
    assert (fastapi.kind, fastapi.role, fastapi.confidence) == ("framework", "primary", confidence)
    found = application.entrypoint
    if entrypoint is None:
        assert found is None
    else:
        assert (found.module, found.attribute, found.import_root, found.is_factory, found.source) == entrypoint
        assert (found.kind, found.as_string) == ("asgi", f"{found.module}:{found.attribute}")
    assert sorted(d.code for d in application.diagnostics) == diagnostics


def test_messages_and_evidence_of_the_layouts(tmp_path):
    patterns = {"hints": ENTRY_PATTERNS}
    src = fastapi_application(scan_and_analyze(tmp_path / "src", SRC_LAYOUT, analyze_options=patterns), None)
    (not_discoverable,) = src.diagnostics
    assert not_discoverable.path == "src/inventory_service/main.py"
    assert not_discoverable.message == (
        "entrypoint inventory_service.main:app is resolvable statically but not discoverable by runtime "
        'conventions; suggest adding `[tool.fastapi] entrypoint = "inventory_service.main:app"` to pyproject.toml')
    (fastapi,) = [t for t in src.technologies if t.name == "fastapi"]
    assert [(e.kind, e.path, e.detail) for e in fastapi.evidence] == [
        ("app-instance", "src/inventory_service/main.py", "`app` bound at module level")
    ]

    stack = fastapi_application(scan_and_analyze(tmp_path / "stack", FULL_STACK), "backend")
    (fastapi,) = [t for t in stack.technologies if t.name == "fastapi"]
    assert [(e.kind, e.path, e.detail) for e in fastapi.evidence] == [
        ("config-entrypoint", "backend/app/main.py", "validated tool-fastapi entrypoint `app.main:app`")
    ]

    poetry = fastapi_application(scan_and_analyze(tmp_path / "poetry", POETRY_DEV_ONLY, analyze_options=patterns), None)
    messages = {d.code: d.message for d in poetry.diagnostics}
    assert messages["VX301"] == "fastapi is declared only in `poetry:group:dev`, which is not on the evident install path"
    assert messages["VX307"] == ("no installable dependency source for this application: fastapi is declared only "
                                 "in sources standard installers do not read")

    variable = fastapi_application(
        scan_and_analyze(tmp_path / "variable", FACTORY_VIA_VARIABLE, analyze_options=patterns), None)
    assert [(d.code, d.path, d.message) for d in variable.diagnostics] == [
        ("VX103", ".", "fastapi dependency declared but no app object found")
    ]
    # routes.py is no entry file: its router is not seen, so no VX104.


def request_classes(files, hints=None):
    """The priority of the requests of each call of the exchange that asked
    for files, and its final result."""
    result, steps = analyze_exchange(files, hints=hints)
    return [step.file_requests[0].priority for step in steps], result


@pytest.mark.parametrize("name", LAYOUTS)
def test_the_exchange_takes_one_call_per_request_class(name):
    files = LAYOUTS[name][0]
    classes, _ = request_classes(files, ENTRY_PATTERNS)
    # Ignore rules first when there are any, then manifests, runtime
    # metadata when there is some, then the Python sources discovery names:
    # each class once.
    present = {0: ".gitignore" in files, 20: any(path.endswith(".python-version") for path in files)}
    assert classes == [priority for priority in (0, 10, 20, 40) if present.get(priority, True)]


def test_configured_module_listed_without_content_is_asked_for():
    files = FULL_STACK
    manifests = (".gitignore", "backend/pyproject.toml", "frontend/package.json")
    first = _vossik.analyze(inventory(files), {path: files[path].encode() for path in manifests})
    assert first.status == "needs_files"
    assert [(r.path, r.reason, r.priority) for r in first.file_requests] == [
        ("backend/.python-version", "runtime metadata", 20)
    ]
    # The configured value is refused while its module has no content.
    assert [d.code for d in fastapi_application(first, "backend").diagnostics] == ["VX503", "VX103"]
    contents = {path: files[path].encode() for path in (*manifests, "backend/.python-version")}
    second = _vossik.analyze(inventory(files), contents)
    assert [(r.path, r.reason, r.priority) for r in second.file_requests] == [
        ("backend/app/main.py", "script discovery hint", 40)
    ]
    contents["backend/app/main.py"] = files["backend/app/main.py"].encode()
    third = _vossik.analyze(inventory(files), contents)
    assert (third.status, third.completeness) == ("complete", "complete")
    assert fastapi_application(third, "backend").entrypoint.as_string == "app.main:app"


def test_scan_finds_an_undeclared_application_that_analyze_is_not_asked_for(tmp_path):
    files = {"requirements.txt": "uvicorn\n", "main.py": "from fastapi import FastAPI\n\napp = FastAPI()\n"}
    scanned = _vossik.scan(write_tree(tmp_path, files))
    application = fastapi_application(scanned, None)
    assert [(t.name, t.confidence) for t in application.technologies if t.role == "primary"] == [("fastapi", "low")]
    assert application.entrypoint.as_string == "main:app"
    # Nothing declares FastAPI and nothing names an entrypoint: the caller is
    # not asked for sources, whatever its patterns.
    analysed, steps = analyze_exchange(files, hints=ENTRY_PATTERNS)
    assert [r.path for step in steps for r in step.file_requests] == ["requirements.txt"]
    assert (analysed.applications, [d.code for d in analysed.diagnostics]) == ([], ["VX102"])


def test_routers_without_an_application(tmp_path):
    files = {
        "requirements.txt": "fastapi\n",
        "main.py": "import uvicorn\n",
        "api/__init__.py": "",
        "api/main.py": "from fastapi import APIRouter\n\nrouter = APIRouter()\n",
    }
    result = scan_and_analyze(tmp_path, files, analyze_options={"hints": ENTRY_PATTERNS})
    application = fastapi_application(result, None)
    assert application.entrypoint is None
    assert [(t.name, t.confidence) for t in application.technologies if t.role == "primary"] == [("fastapi", "medium")]
    assert [(d.code, d.severity, d.path) for d in application.diagnostics] == [
        ("VX103", "error", "."), ("VX104", "info", ".")
    ]
    assert [(e.kind, e.path) for e in application.evidence] == [
        ("filename-convention", "main.py"), ("dependency-declared", "requirements.txt")
    ]


# A package that re-exports its application object is named by the package;
# no warning that the name does not look like an application object.
REEXPORTING_PACKAGE = {
    "pyproject.toml": '[project]\nname = "svc"\ndependencies = ["fastapi"]\n\n[tool.fastapi]\nentrypoint = "svc:app"\n',
    "src/svc/__init__.py": '"""The service."""\nfrom .server import app\n\n__all__ = ["app"]\n',
    "src/svc/server.py": "from fastapi import FastAPI\n\napp = FastAPI()\n",
}


def test_configured_package_that_reexports_its_application(tmp_path):
    result = scan_and_analyze(tmp_path, REEXPORTING_PACKAGE)
    application = fastapi_application(result, None)
    found = application.entrypoint
    assert (found.as_string, found.import_root, found.source) == ("svc:app", "src", "tool-fastapi")
    assert not found.is_factory
    assert application.diagnostics == []
    (fastapi,) = [t for t in application.technologies if t.name == "fastapi"]
    assert fastapi.confidence == "high"


def test_the_exchange_asks_for_the_reexport_target():
    classes, result = request_classes(REEXPORTING_PACKAGE)
    # The package module first; what it imports from only once it is read.
    assert classes == [10, 40, 40]
    assert fastapi_application(result, None).diagnostics == []


@pytest.mark.parametrize(
    "hint, entrypoint, codes",
    [
        ("app.api.main:api_router", "app.api.main:api_router", ["VX505"]),
        ("app.main:app", "app.main:app", []),
        ("app.main", "app.main:app", ["VX503"]),
        ("app.main:missing", "app.main:app", ["VX504"]),
    ],
)
def test_scan_entrypoint_hint(tmp_path, hint, entrypoint, codes):
    result = _vossik.scan(write_tree(tmp_path, APP_PACKAGE), entrypoint=hint)
    application = fastapi_application(result, None)
    assert application.entrypoint.as_string == entrypoint
    assert application.entrypoint.source == ("hint" if not codes or codes == ["VX505"] else "inferred")
    assert [d.code for d in application.diagnostics] == codes


# A scan searches every application for a FastAPI object, so the note that
# a conventional entry file binds none stays with a Flask or Django
# application too; analyze does not ask for the sources of an application
# that neither declares FastAPI nor names an entrypoint, so it has no note.
@pytest.mark.parametrize(
    "files, entry_file",
    [
        ({"requirements.txt": "flask\n", "app.py": "from flask import Flask\n\napp = Flask(__name__)\n"}, "app.py"),
        ({"requirements.txt": "django\n", "main.py": "import os\n", "manage.py": "import sys\n"}, "main.py"),
    ],
    ids=["flask app.py", "django main.py"],
)
def test_entry_file_note_only_where_the_sources_were_searched(tmp_path, files, entry_file):
    write_tree(tmp_path, files)
    scanned = fastapi_application(_vossik.scan(tmp_path), None)
    contents = {path: text.encode() for path, text in files.items()}
    analysed = fastapi_application(_vossik.analyze(inventory(files), contents), None)
    declared = ("dependency-declared", "requirements.txt")
    assert sorted((e.kind, e.path) for e in scanned.evidence) == sorted([declared, ("filename-convention", entry_file)])
    assert [(e.kind, e.path) for e in analysed.evidence] == [declared]
    for application in (scanned, analysed):
        assert application.entrypoint is None
        assert application.diagnostics == []
