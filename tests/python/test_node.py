"""Node projects end to end, on layouts written the way such repositories
are: each one goes through `scan` of a real directory and through the
`analyze` request exchange, and both must give the same answer."""

import pytest

import _vossik
from repo_trees import analyze_exchange, codes, comparable, inventory, requests, scan_and_analyze, write_tree


def apps(result):
    return {app.application_dir: app for app in result.applications}


def technologies(app):
    return [(t.name, t.kind, t.role) for t in app.technologies]


NEXT_APP = {
    "package.json": """{
  "name": "storefront",
  "version": "0.1.0",
  "private": true,
  "packageManager": "pnpm@9.12.1",
  "engines": { "node": ">=20.11" },
  "scripts": {
    "dev": "next dev",
    "build": "next build",
    "start": "next start",
    "lint": "next lint"
  },
  "dependencies": {
    "next": "14.2.15",
    "react": "^18.3.1",
    "react-dom": "^18.3.1"
  },
  "devDependencies": {
    "@types/node": "^20",
    "@types/react": "^18",
    "eslint": "^8",
    "eslint-config-next": "14.2.15",
    "typescript": "^5"
  }
}
""",
    "pnpm-lock.yaml": "lockfileVersion: '9.0'\n",
    ".nvmrc": "20.11.1\n",
    "next.config.mjs": "/** @type {import('next').NextConfig} */\nexport default {};\n",
    "tsconfig.json": '{ "compilerOptions": { "strict": true } }\n',
    "next-env.d.ts": '/// <reference types="next" />\n',
    "app/layout.tsx": "export default function RootLayout({ children }) { return children }\n",
    "app/page.tsx": "export default function Page() { return <main/> }\n",
    "public/favicon.ico": b"\x00\x00\x01\x00",
    ".gitignore": "/node_modules\n/.next/\n",
}


def test_next_app_with_pnpm_and_nvmrc(tmp_path):
    result = scan_and_analyze(tmp_path, NEXT_APP)
    assert codes(result) == []
    (app,) = result.applications
    assert (app.application_dir, app.name) == (".", "storefront")
    assert technologies(app) == [
        ("nextjs", "framework", "primary"),
        ("javascript", "language", "supporting"),
        ("typescript", "language", "supporting"),
        ("react", "ui-framework", "supporting"),
    ]
    assert [e.path for e in app.technologies[1].evidence] == ["next.config.mjs"]
    assert [e.path for e in app.technologies[2].evidence] == [
        "app/layout.tsx", "app/page.tsx", "package.json", "next-env.d.ts", "tsconfig.json"]
    (deps,) = app.dependencies
    assert (deps.ecosystem, deps.package_manager, deps.package_manager_version) == ("node", "pnpm", "9.12.1")
    assert [(d.name, d.group) for d in deps.declared][:3] == [
        ("next", "dependencies"), ("react", "dependencies"), ("react-dom", "dependencies")]
    (build,) = app.build_scripts
    assert (build.command, build.argv, build.package_manager) == ("next build", ["next", "build"], "pnpm")
    assert (app.node.requires_node, [(p.source, p.value) for p in app.node.version_pins]) == (
        ">=20.11", [(".nvmrc", "20.11.1")])
    assert app.python is None
    assert (result.completeness, result.status) == ("complete", "complete")


PNPM_MONOREPO = {
    "package.json": '{\n  "name": "acme",\n  "private": true,\n  "scripts": {"build": "turbo run build"},\n'
                    '  "devDependencies": {"turbo": "^2.1.0", "typescript": "^5.6.0"}\n}\n',
    "pnpm-workspace.yaml": "packages:\n  - 'apps/*'\n  - 'packages/*'\n  # retired, kept for reference\n"
                           "  - '!packages/legacy-*'\n",
    "pnpm-lock.yaml": "lockfileVersion: '9.0'\n",
    "turbo.json": '{"tasks": {"build": {}}}\n',
    "apps/web/package.json": '{"name": "@acme/web", "scripts": {"build": "next build"},\n'
                             ' "dependencies": {"next": "15.0.0", "react": "19.0.0", "@acme/ui": "workspace:*"}}\n',
    "apps/web/next.config.ts": "export default {}\n",
    "apps/web/app/page.tsx": "export default () => null\n",
    "apps/docs/package.json": '{"name": "@acme/docs", "scripts": {"build": "astro check && astro build"},\n'
                              ' "dependencies": {"astro": "^4.16.0", "@astrojs/mdx": "^3"}}\n',
    "apps/docs/astro.config.mjs": "export default {}\n",
    "apps/docs/src/pages/index.astro": "---\n---\n<h1>Docs</h1>\n",
    "packages/ui/package.json": '{"name": "@acme/ui", "peerDependencies": {"react": "^19"},\n'
                                ' "devDependencies": {"react": "19.0.0"}}\n',
    "packages/ui/src/button.tsx": "export const Button = () => null\n",
    "packages/legacy-forms/package.json": '{"name": "@acme/legacy-forms", "dependencies": {"nuxt": "2"}}\n',
}


def test_pnpm_monorepo(tmp_path):
    result = scan_and_analyze(tmp_path, PNPM_MONOREPO)
    found = apps(result)
    # Only projects with a framework of their own are applications; the
    # excluded package is still a project of the repository.
    assert sorted(found) == ["apps/docs", "apps/web", "packages/legacy-forms"]
    web, docs = found["apps/web"], found["apps/docs"]
    assert technologies(web)[0] == ("nextjs", "framework", "primary")
    assert web.dependencies[0].package_manager == "pnpm"
    assert web.dependencies[0].package_manager_version is None
    assert [d.raw for d in web.dependencies[0].declared] == ["@acme/ui@workspace:*", "next@15.0.0", "react@19.0.0"]
    assert docs.build_scripts[0].argv is None
    assert [e.path for e in docs.evidence] == ["apps/docs/astro.config.mjs", "apps/docs/package.json"]
    assert codes(result) == []


YARN_WORKSPACE = {
    "package.json": '{"private": true, "workspaces": {"packages": ["packages/*"]},'
                    ' "packageManager": "yarn@4.5.0"}\n',
    "yarn.lock": "# yarn lockfile v1\n",
    ".yarnrc.yml": "nodeLinker: node-modules\n",
    "packages/site/package.json": '{"name": "site", "scripts": {"build": "remix vite:build"},'
                                  ' "dependencies": {"@remix-run/node": "^2", "react": "^18"},'
                                  ' "devDependencies": {"@remix-run/dev": "^2.13.1", "vite": "^5.4.0"}}\n',
    "packages/site/vite.config.ts": "export default {}\n",
    "packages/site/app/root.tsx": "export default () => null\n",
}

NPM_WORKSPACE = {
    "package.json": '{"name": "monorepo", "workspaces": ["web", "server"]}\n',
    "package-lock.json": '{"lockfileVersion": 3}\n',
    "web/package.json": '{"name": "web", "scripts": {"build": "nuxt build"}, "dependencies": {"nuxt": "^3.13.0"}}\n',
    "web/nuxt.config.ts": "export default defineNuxtConfig({})\n",
    "server/package.json": '{"name": "server", "dependencies": {"express": "^4"}}\n',
    "server/index.js": "require('express')\n",
}

BUN_WORKSPACE = {
    "package.json": '{"name": "bunrepo", "workspaces": ["apps/*"]}\n',
    "bun.lock": '{"lockfileVersion": 1}\n',
    "apps/kit/package.json": '{"name": "kit", "scripts": {"build": "vite build"},'
                             ' "devDependencies": {"@sveltejs/kit": "^2.7.0", "svelte": "^5", "vite": "^5"}}\n',
    "apps/kit/svelte.config.js": "export default {}\n",
    "apps/kit/vite.config.ts": "export default {}\n",
}


@pytest.mark.parametrize("tree, directory, manager, version, framework", [
    (YARN_WORKSPACE, "packages/site", "yarn", "4.5.0", "remix"),
    (NPM_WORKSPACE, "web", "npm", None, "nuxt"),
    (BUN_WORKSPACE, "apps/kit", "bun", None, "sveltekit"),
], ids=["yarn", "npm", "bun"])
def test_workspace_members_take_the_root_package_manager(tmp_path, tree, directory, manager, version, framework):
    result = scan_and_analyze(tmp_path, tree)
    (app,) = result.applications
    assert app.application_dir == directory
    assert technologies(app)[0] == (framework, "framework", "primary")
    assert (app.dependencies[0].package_manager, app.dependencies[0].package_manager_version) == (manager, version)
    assert app.build_scripts[0].package_manager == manager
    assert codes(result) == []


DJANGO_INERTIA = {
    "pyproject.toml": '[project]\nname = "crm"\nrequires-python = ">=3.12"\n'
                      'dependencies = [\n  "django>=5.1",\n  "cross-inertia>=0.3",\n  "django-vite>=3",\n]\n',
    "uv.lock": "version = 1\n",
    "manage.py": "import os\nos.environ.setdefault('DJANGO_SETTINGS_MODULE', 'crm.settings')\n",
    "crm/settings.py": "INSTALLED_APPS = ['inertia', 'django_vite']\n",
    "package.json": '{"name": "crm-frontend", "private": true, "type": "module",\n'
                    ' "scripts": {"dev": "vite", "build": "tsc -b && vite build"},\n'
                    ' "dependencies": {"@inertiajs/react": "^1.2.0", "react": "^18.3.1"},\n'
                    ' "devDependencies": {"@vitejs/plugin-react": "^4.3.1", "typescript": "^5.5.3",'
                    ' "vite": "^5.4.1"}}\n',
    "package-lock.json": '{"lockfileVersion": 3}\n',
    "vite.config.ts": "export default {}\n",
    "frontend/main.tsx": "import { createInertiaApp } from '@inertiajs/react'\n",
}


def test_django_inertia_vite(tmp_path):
    result = scan_and_analyze(tmp_path, DJANGO_INERTIA)
    (app,) = result.applications
    assert app.name == "crm"
    assert technologies(app) == [
        ("django", "framework", "primary"),
        ("vite", "build-tool", "supporting"),
        ("cross-inertia", "integration", "supporting"),
        ("python", "language", "supporting"),
        ("typescript", "language", "supporting"),
        ("react", "ui-framework", "supporting"),
    ]
    cross = app.technologies[2]
    assert [(e.kind, e.path, e.detail) for e in cross.evidence] == [
        ("dependency-declared", "package.json", "dependencies:@inertiajs/react@^1.2.0"),
        ("dependency-declared", "pyproject.toml", "cross-inertia>=0.3 in `project`"),
    ]
    assert "inertia" not in [t.name for t in app.technologies]
    assert [(d.ecosystem, d.package_manager) for d in app.dependencies] == [("node", "npm"), ("python", "uv")]
    assert app.build_scripts[0].argv is None
    assert app.python.requires_python == ">=3.12" and app.node.requires_node is None


def test_django_site_whose_package_json_only_lints(tmp_path):
    tree = {
        "requirements.txt": "Django==5.1.2\ngunicorn\n",
        "manage.py": "import django\n",
        "blog/views.py": "from django.shortcuts import render\n",
        "package.json": '{"private": true, "scripts": {"lint": "eslint static/js"},'
                        ' "devDependencies": {"eslint": "^9.12.0"}}\n',
        "static/js/site.js": "document.title = 'blog'\n",
    }
    result = scan_and_analyze(tmp_path, tree)
    (app,) = result.applications
    assert technologies(app) == [
        ("django", "framework", "primary"),
        ("javascript", "language", "supporting"),
        ("python", "language", "supporting"),
    ]
    assert app.build_scripts == []
    assert [d.ecosystem for d in app.dependencies] == ["node", "python"]
    assert app.node is not None and app.dependencies[0].package_manager is None


def test_standalone_vite_react(tmp_path):
    tree = {
        "package.json": '{"name": "dashboard", "private": true, "version": "0.0.0", "type": "module",\n'
                        ' "scripts": {"dev": "vite", "build": "vite build --mode production"},\n'
                        ' "dependencies": {"react": "^18.3.1", "react-dom": "^18.3.1"},\n'
                        ' "devDependencies": {"@vitejs/plugin-react": "^4.3.2", "vite": "^5.4.8"}}\n',
        "index.html": '<!doctype html><div id="root"></div><script type="module" src="/src/main.jsx"></script>\n',
        "vite.config.js": "export default {}\n",
        "src/main.jsx": "import React from 'react'\n",
        "src/App.jsx": "export default function App() {}\n",
        "yarn.lock": "",
        "package-lock.json": "{}",
    }
    result = scan_and_analyze(tmp_path, tree)
    (app,) = result.applications
    assert technologies(app) == [
        ("vite", "build-tool", "primary"),
        ("javascript", "language", "supporting"),
        ("react", "ui-framework", "supporting"),
    ]
    assert [e.detail for e in app.technologies[0].evidence] == [
        "config:vite.config.js", "devDependencies:vite@^5.4.8", "marker:index.html", "qualification:standalone"]
    assert app.build_scripts[0].argv == ["vite", "build", "--mode", "production"]
    # Two lock files at one level: no manager, and a warning.
    assert app.dependencies[0].package_manager is None
    (ambiguous,) = result.diagnostics
    assert (ambiguous.code, ambiguous.path, ambiguous.message) == (
        "VX308", ".", "Node package manager is ambiguous: npm, yarn")


def test_pnpm_workspace_without_packages_key(tmp_path):
    tree = {
        "pnpm-workspace.yaml": "catalog:\n  react: ^18.3.1\n",
        "package.json": '{"name": "root", "private": true}\n',
        "site/package.json": '{"dependencies": {"astro": "^4"}}\n',
    }
    analysed, _ = analyze_exchange(tree)
    scanned = _vossik.scan(write_tree(tmp_path, tree))
    assert [(d.code, d.path, d.message) for d in analysed.diagnostics] == [
        ("VX203", "pnpm-workspace.yaml",
         "Node manifest or workspace metadata could not be parsed: missing root `packages` key")]
    assert list(apps(analysed)) == ["site"]
    # Only the answer of `analyze` counts an unparsable manifest as partial.
    assert (analysed.completeness, scanned.completeness) == ("partial", "complete")
    expected = comparable(analysed)
    expected["completeness"] = "complete"
    assert comparable(scanned) == expected


def test_broken_package_json_is_reported_and_still_a_project(tmp_path):
    tree = {"package.json": '{"name": "x",}', "index.html": ""}
    analysed, _ = analyze_exchange(tree)
    assert [(d.code, d.message) for d in analysed.diagnostics] == [
        ("VX102", "project manifests found, but no supported application was detected"),
        ("VX203", "Node manifest or workspace metadata could not be parsed: invalid JSON: "
                  "expected a string key at line 1 column 14"),
    ]
    assert comparable(_vossik.scan(write_tree(tmp_path, tree)))["diagnostics"] == comparable(analysed)["diagnostics"]


def test_ecosystem_switch(tmp_path):
    write_tree(tmp_path, NEXT_APP)
    result = _vossik.scan(tmp_path, ecosystems=["python"])
    assert (result.applications, codes(result)) == ([], ["VX100"])


def test_hostile_workspace_patterns_stay_bounded(tmp_path):
    # 64 patterns of 1,024 brace alternatives each, over 200 package
    # directories: far more glob tests than one detection may spend.
    alternatives = "{0,1,2,3}" * 5
    tree = {"pnpm-workspace.yaml": "packages:\n" + "".join(f"  - 'p{i:02d}/{alternatives}'\n" for i in range(64))}
    for i in range(200):
        tree[f"pkgs/p{i:03d}/package.json"] = "{}"
    analysed, _ = analyze_exchange(tree)
    scanned = _vossik.scan(write_tree(tmp_path, tree))
    for result in (analysed, scanned):
        (cut,) = [d for d in result.diagnostics if d.code == "VX203"]
        assert cut.path == "pnpm-workspace.yaml"
        assert "the budget of 4194304 glob tests was spent before `p" in cut.message
        assert result.completeness == "partial"


@pytest.mark.parametrize("tree", [
    {"package.json": '{"name": "lib", "dependencies": {"zod": "^3"}}', ".nvmrc": "20\n"},
    {"packages/lib/package.json": '{"name": "lib"}', "packages/lib/.node-version": "20\n",
     "api/requirements.txt": "flask\n", "api/app.py": "import flask\n"},
])
def test_version_file_of_a_project_that_makes_no_application_is_still_requested(tree):
    # Whether or not a project becomes an application, the version file
    # that pins it is asked for.
    (pin_file,) = [path for path in tree if "/." in "/" + path]
    contents = {path: content.encode() for path, content in tree.items() if path != pin_file}
    first = _vossik.analyze(inventory(tree), contents)
    assert (first.status, first.completeness) == ("needs_files", "partial")
    assert requests(first) == [(pin_file, "runtime metadata", 20)]
