// Drives the module inside an embedded interpreter: a full record tree through
// every result class, and C++ exceptions stopped at the interpreter's edge.
#include <Python.h>
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "model/json_writer.h"
#include "python_module/detail/internal_fault.h"
#include "python_module/detail/module_state.h"
#include "python_module/detail/py_ref.h"
#include "python_module/detail/result_classes.h"

// Declared by hand so the test can put the module's init function into the interpreter's built-in
// table before start-up.
extern "C" PyObject* PyInit__vossik();

namespace vossik::py {
namespace {

// Starts one embedded interpreter for the whole test binary; the main thread holds its lock after
// initialisation, and every test below imports _vossik from it.
class Interpreter : public ::testing::Environment {
public:
    void SetUp() override {
        // The system allocator, so that the leak checker of sanitised builds
        // sees through Python objects to the records they hold.
        PyPreConfig preconfig;
        // The isolated config keeps environment variables and user site settings from changing how
        // the interpreter behaves. Preinitialisation has to come before Py_InitializeEx for the
        // allocator choice to apply.
        PyPreConfig_InitIsolatedConfig(&preconfig);
        preconfig.allocator = PYMEM_ALLOCATOR_MALLOC;
        // Without a preinitialised interpreter there is nothing to test against, so the process
        // stops here instead of each test failing later.
        if (PyStatus_Exception(Py_PreInitialize(&preconfig))) std::abort();
        // The inittab is read when the interpreter starts, so this entry has to be added before
        // Py_InitializeEx for _vossik to be importable.
        PyImport_AppendInittab("_vossik", &PyInit__vossik);
        // The argument 0 skips Python's signal handlers and leaves signals to the test runner.
        Py_InitializeEx(0);
    }
    // The interpreter is left running: finalising it would only race the
    // process exit.
};
// gtest takes ownership of the environment and runs its SetUp before any test. The variable exists
// only so that the registration happens during static initialisation.
const auto* interpreter = ::testing::AddGlobalTestEnvironment(new Interpreter);

// The first call runs the module's init; later calls get the cached module. Either way it returns
// the per-module state that the result classes and the fault guards take.
const ModuleState& imported_state() {
    Ref module(PyImport_ImportModule("_vossik"));
    EXPECT_TRUE(module) << "import failed";
    const ModuleState& state = module_state(module.get());
    return state;  // sys.modules keeps the module alive
}

// Runs `code` with `r` bound to `object`; returns the Python error text.
std::string run_python(PyObject* object, const char* code) {
    // Each snippet gets a fresh globals dictionary, so names bound by one run never reach the
    // next.
    Ref globals(PyDict_New());
    PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
    // The dictionary takes its own reference, so the caller keeps ownership of `object`.
    PyDict_SetItemString(globals.get(), "r", object);
    // Py_file_input runs the text as a module body, which allows imports and several statements. A
    // failed assert leaves an AssertionError pending and returns null.
    Ref done(PyRun_String(code, Py_file_input, globals.get(), globals.get()));
    if (done) return "";
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    // Takes the pending error and clears it, so the next run starts with no exception set.
    PyErr_Fetch(&type, &value, &traceback);
    // The repr of an AssertionError holds the tuple built by the assert, here the plain tree next
    // to the JSON text, so a mismatch prints both sides.
    Ref text(value ? PyObject_Repr(value) : nullptr);
    std::string message = text ? PyUnicode_AsUTF8(text.get()) : "unprintable error";
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return message;
}

// Every record class appears at least once, and optional fields are both set and left empty, so
// reading the tree back goes through each conversion.
ScanResult full_tree() {
    const Span span{2, 3, 4, 5};
    ScanResult result;
    result.root = "\xff-root";  // a scan root that is not UTF-8
    result.status = ScanStatus::needs_files;
    result.completeness = Completeness::partial;
    result.file_requests = {{"pyproject.toml", FileRequestReason::application_manifest, 10}};
    result.workspace = Workspace{WorkspaceKind::uv, ".", true, {"apps/a", "apps/b"}};

    Application app;
    app.application_dir = "apps/a";
    app.technologies = {{"fastapi", TechnologyKind::framework, TechnologyRole::primary, Confidence::high,
                         {{EvidenceKind::dependency_declared, "apps/a/pyproject.toml", span, "declares fastapi"}}}};
    app.entrypoint = Entrypoint{EntrypointKind::asgi, "main", "create", true, "apps/a", EntrypointSource::inferred,
                                "main:create"};
    DeclaredDep dep{"fastapi", "fastapi[all]>=0.1", ">=0.1", {"all"}, std::nullopt, "project",
                    {"apps/a/pyproject.toml", span}};
    app.dependencies = {{Ecosystem::python, PackageManager::uv, std::nullopt,
                         {{"apps/a/pyproject.toml", ManifestKind::pyproject}}, {dep}}};
    // The first script has no argv and its source has no span; the second has an empty argv and a
    // span. The checks expect None and [] for the two argv values.
    app.build_scripts = {{"dev", "vite && x", PackageManager::npm, "10.0.0", std::nullopt, {"package.json", std::nullopt}},
                         {"empty", "", std::nullopt, std::nullopt, std::vector<std::string>{}, {"package.json", span}}};
    app.env_vars = {{{"A", "B"}, true, false, "text", true, false, "os.environ", "main.py", span, "A", "low"}};
    app.python = PythonInfo{">=3.11", {{".python-version", "3.12"}}};
    app.evidence = {{EvidenceKind::marker_file, "apps/a/pyproject.toml", std::nullopt, "pyproject.toml"}};
    // The tab checks that repr keeps the raw character. With no path, repr has no " at ..." part.
    app.diagnostics = {{"VX301", Severity::warning, "tab\there", std::nullopt, std::nullopt}};
    result.applications = {app};
    // The quotes have to survive JSON escaping and come back unescaped in repr.
    result.diagnostics = {{"VX200", Severity::error, "bad \"x\"", "pyproject.toml", span}};
    return result;
}

// Every attribute, as plain values in getter order, must equal the JSON text
// with its key order; then a few values whose Python type matters.
constexpr char full_tree_checks[] = R"py(
import json, types, _vossik as v

def plain(value):
    if isinstance(value, list):
        return [plain(item) for item in value]
    cls = type(value)
    if cls.__module__ == "builtins" and cls.__name__ in v.__all__:
        return [(name, plain(getattr(value, name))) for name, d in vars(cls).items()
                if isinstance(d, types.GetSetDescriptorType)]
    return value

assert plain(r) == json.loads(r.to_json(), object_pairs_hook=list), (plain(r), r.to_json())
assert r.root == "\udcff-root"
app = r.applications[0]
assert type(app.entrypoint) is v.Entrypoint and app.entrypoint.is_factory is True
assert r.workspace.virtual_root is True and r.workspace.members == ["apps/a", "apps/b"]
assert app.name is None and app.node is None and app.python.version_pins[0].value == "3.12"
assert [s.argv for s in app.build_scripts] == [None, []]
span = r.diagnostics[0].span
assert type(span) is v.Span and (span.start_line, span.start_col, span.end_line, span.end_col) == (2, 3, 4, 5)
assert type(app.technologies[0].evidence[0].span) is v.Span
assert type(app.dependencies[0].declared[0].source) is v.SourceRef
assert type(app.env_vars[0]) is v.EnvVar and app.env_vars[0].origin_span.end_col == 5
assert type(r.file_requests[0].priority) is int and r.file_requests[0].priority == 10
assert repr(r) == "ScanResult(applications=1, diagnostics=1)"
assert repr(r.diagnostics[0]) == 'Diagnostic(VX200 [error] bad "x" at pyproject.toml)'
assert repr(app.diagnostics[0]) == "Diagnostic(VX301 [warning] tab\there)"
assert app.dependencies[0].declared[0].extras is not app.dependencies[0].declared[0].extras
)py";

TEST(ResultObjects, FullTreeReadsBackThroughEveryClass) {
    const ModuleState& state = imported_state();
    // Converts the C++ tree into a new Python object; a null result means the conversion raised.
    Ref result(create_result_object(state, full_tree()));
    ASSERT_TRUE(result);
    // A failing assert comes back as its error text, so gtest prints the Python side of the
    // mismatch.
    EXPECT_EQ(run_python(result.get(), full_tree_checks), "");
}

// The attribute names of the class `name`, and the keys of the JSON object
// `json`, both in order, as Python sees them.
std::pair<std::vector<std::string>, std::vector<std::string>> attributes_and_keys(const char* name,
                                                                                  const std::string& json) {
    Ref globals(PyDict_New());
    PyDict_SetItemString(globals.get(), "__builtins__", PyEval_GetBuiltins());
    Ref name_text(PyUnicode_FromString(name));
    // The class name and the JSON text reach the snippet as globals instead of being pasted into
    // its source, so quotes inside the JSON need no escaping.
    Ref json_text(PyUnicode_FromStringAndSize(json.data(), static_cast<Py_ssize_t>(json.size())));
    PyDict_SetItemString(globals.get(), "name", name_text.get());
    PyDict_SetItemString(globals.get(), "text", json_text.get());
    // Attributes are read from the class's own __dict__ in definition order, keeping only getset
    // descriptors, so methods such as to_json and inherited attributes drop out.
    // object_pairs_hook=list keeps the keys in order and keeps duplicates.
    Ref done(PyRun_String(R"py(
import json, types, _vossik
attributes = [attribute for attribute, d in vars(getattr(_vossik, name)).items()
              if isinstance(d, types.GetSetDescriptorType)]
keys = [key for key, _ in json.loads(text, object_pairs_hook=list)]
)py",
                          Py_file_input, globals.get(), globals.get()));
    std::pair<std::vector<std::string>, std::vector<std::string>> found;
    // On error the traceback is printed and both lists come back empty. That fails the comparison
    // for any record with fields instead of crashing.
    if (!done) {
        PyErr_Print();
        return found;
    }
    for (auto [list, into] : {std::pair{"attributes", &found.first}, std::pair{"keys", &found.second}}) {
        PyObject* items = PyDict_GetItemString(globals.get(), list);
        // PyDict_GetItemString and PyList_GetItem return borrowed references, so nothing is
        // released here.
        for (Py_ssize_t i = 0; i < PyList_Size(items); ++i) into->emplace_back(PyUnicode_AsUTF8(PyList_GetItem(items, i)));
    }
    return found;
}

// Driven by the records' field lists: each field is a getter of its record's
// class and a key of its record's JSON object, both in field-list order, and
// neither has anything else.
TEST(ResultClasses, EveryListedFieldIsAnAttributeAndAJsonKey) {
    // Called only to import _vossik so that its classes can be looked up by name.
    imported_state();
    // std::apply spreads the registered_classes tuple and the fold calls check once per entry, so
    // a class added to the tuple is checked without changing this test.
    std::apply(
        [](auto... python_class) {
            auto check = [](auto python_class) {
                using Record = typename decltype(python_class)::record_type;
                // Adding type_name_prefix to the pointer skips that many leading characters of
                // type_name, which leaves the name looked up as a module attribute.
                const char* name = python_class.type_name + type_name_prefix;
                std::vector<std::string> listed;
                for_each_field<Record>([&](const auto& field) { listed.emplace_back(field.name); });
                std::string json;
                // A default-constructed record is enough, because only key names and their order
                // are compared.
                write_record_json(Record{}, json);
                const auto [attributes, keys] = attributes_and_keys(name, json);
                EXPECT_EQ(attributes, listed) << name;
                EXPECT_EQ(keys, listed) << name;
            };
            (check(python_class), ...);
        },
        registered_classes);
}

// The pending exception's class name and text; the exception is cleared.
std::pair<std::string, std::string> take_exception() {
    PyObject* type = nullptr;
    PyObject* value = nullptr;
    PyObject* traceback = nullptr;
    PyErr_Fetch(&type, &value, &traceback);
    // Normalising turns a raw pending value into an instance of the exception class, so str()
    // gives the message text.
    PyErr_NormalizeException(&type, &value, &traceback);
    std::pair<std::string, std::string> taken;
    if (type != nullptr) taken.first = reinterpret_cast<PyTypeObject*>(type)->tp_name;
    Ref text(value ? PyObject_Str(value) : nullptr);
    if (text) taken.second = PyUnicode_AsUTF8(text.get());
    Py_XDECREF(type);
    Py_XDECREF(value);
    Py_XDECREF(traceback);
    return taken;
}

TEST(InternalFault, CoreRunsWithoutTheLockAndItIsTakenBackAfterAFault) {
    const ModuleState& state = imported_state();
    // -1 is neither answer PyGILState_Check can give, so a body that never ran fails the check
    // below.
    int lock_held_inside = -1;
    // run_unlocked releases the lock around the callable and returns an optional holding its
    // result, here 7. The lock is held again once it returns.
    auto value = run_unlocked(state, [&] {
        lock_held_inside = PyGILState_Check();
        return 7;
    });
    EXPECT_EQ(lock_held_inside, 0);
    EXPECT_EQ(value, 7);
    EXPECT_EQ(PyGILState_Check(), 1);

    struct Case {
        void (*fault)();
        std::string name;
        std::string text;
    };
    const std::string long_text(1000, 'x');
    // bad_alloc becomes MemoryError with no text. Other std exceptions become InternalFault with
    // what(), and anything else becomes InternalFault with a fixed text. Texts are cut to 255
    // bytes, so 1000 x's come back as 255 x's.
    const Case cases[] = {
        {[] { throw std::bad_alloc(); }, "MemoryError", ""},
        {[] { throw std::runtime_error("broken invariant"); }, "InternalFault", "broken invariant"},
        {[] { throw 42; }, "InternalFault", "unknown internal fault"},
        {[] { throw std::runtime_error(std::string(1000, 'x')); }, "InternalFault", long_text.substr(0, 255)},
        // Cut inside a two-byte character: the half is replaced, not a crash.
        {[] { throw std::runtime_error(std::string(254, 'x') + "\xc3\xa9"); }, "InternalFault",
         std::string(254, 'x') + "\xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        auto failed = run_unlocked(state, [&]() -> int {
            c.fault();
            return 0;
        });
        // An empty optional signals failure. The Python error is already set with the lock held,
        // so a caller can return null to Python.
        EXPECT_FALSE(failed.has_value());
        EXPECT_EQ(PyGILState_Check(), 1);
        ASSERT_TRUE(PyErr_Occurred());
        if (c.name == "InternalFault") {
            // InternalFault derives from BaseException but not from Exception, so a plain `except
            // Exception` in Python does not catch it.
            EXPECT_FALSE(PyErr_ExceptionMatches(PyExc_Exception));
            EXPECT_TRUE(PyErr_ExceptionMatches(PyExc_BaseException));
        }
        // Taking the exception also clears it, so the next case's PyErr_Occurred check sees only
        // its own fault.
        auto [name, text] = take_exception();
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(text, c.text);
    }
}

TEST(InternalFault, GuardedCodeTurnsAllocationFailureIntoMemoryError) {
    const ModuleState& state = imported_state();
    // On a caught C++ exception guarded sets the Python error and returns null, as a C API entry
    // point has to.
    EXPECT_EQ(guarded(state, []() -> PyObject* { throw std::bad_alloc(); }), nullptr);
    EXPECT_EQ(take_exception().first, "MemoryError");
    EXPECT_EQ(guarded(state, []() -> PyObject* { throw std::logic_error("lost"); }), nullptr);
    EXPECT_EQ(take_exception(), std::make_pair(std::string("InternalFault"), std::string("lost")));
}

// A thread ended by pthread_exit inside guarded code (as CPython ends one
// that takes the lock back during finalisation) unwinds to its start: the
// catch-all lets the unwind pass instead of swallowing it, which would abort.
TEST(InternalFault, GuardedCodeLetsAThreadExitPass) {
    const ModuleState& state = imported_state();
    // A thread start routine is a plain function pointer, so the capture-less lambda can reach
    // these values only through statics.
    static bool unwound = false;
    static const ModuleState* shared = &state;
    pthread_t thread;
    auto body = [](void*) -> void* {
        struct Witness {
            // The destructor runs only if the thread's stack unwinds, so `unwound` becoming true
            // shows the unwind got through guarded.
            ~Witness() { unwound = true; }
        } witness;
        // pthread_exit does not return, so the return below is never reached.
        guarded(*shared, []() -> PyObject* { pthread_exit(nullptr); });
        return nullptr;
    };
    ASSERT_EQ(pthread_create(&thread, nullptr, body, nullptr), 0);
    // Joining before the check also makes the thread's write to `unwound` visible here.
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    EXPECT_TRUE(unwound);
}

}  // namespace
}  // namespace vossik::py
