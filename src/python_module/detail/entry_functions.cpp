/*
 * Implements the module's scan and analyze functions. A call enters through scan_function or
 * analyze_function, which fetch the module state and run the rest through guarded. Arguments are
 * then sorted by bind_arguments into a fixed array indexed by a parameter enum, converted and
 * checked. The analysis core runs without the interpreter lock through run_unlocked, and its
 * ScanResult becomes a Python result object. analyze views inventory paths and bytes contents in
 * place, with a HeldReferences keeping those objects alive across its two unlocked runs. Every
 * failure is a pending Python exception with a nullptr return.
 */
#include "python_module/detail/entry_functions.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "fileset/file_set.h"
#include "pipeline/pipeline.h"
#include "pipeline/scan_options.h"
#include "python_module/detail/argument_binding.h"
#include "python_module/detail/held_references.h"
#include "python_module/detail/internal_fault.h"
#include "python_module/detail/module_state.h"
#include "python_module/detail/py_ref.h"
#include "python_module/detail/result_classes.h"
#include "python_module/detail/text.h"

namespace vossik::py {
namespace {

// 2097152 bytes is 2 MiB, the default shown in analyze's docstring.
constexpr std::uint64_t default_max_file_bytes = 2097152;

// Runs the binding-time conversion of a parameter that was given; a failure
// keeps its exception and is annotated with the parameter's name.
template <std::size_t N, class Converter, class Out>
bool convert(const std::array<PyObject*, N>& bound, std::span<const char* const> names, std::size_t index,
             Converter converter, Out& out) {
    // An omitted parameter (nullptr) leaves `out` at its default and counts as success; e.g.
    // scan('/a') never touches options.max_files.
    if (bound[index] == nullptr || converter(bound[index], out)) return true;
    note_parameter(names[index]);
    return false;
}

bool raise_value_error(const char* message) {
    PyErr_SetString(PyExc_ValueError, message);
    return false;
}

bool raise_type_error(const char* message) {
    PyErr_SetString(PyExc_TypeError, message);
    return false;
}

bool parse_max_depth(PyObject* object, std::optional<std::uint64_t>& out) {
    // Omitted and None both leave `out` empty.
    if (object == nullptr || object == Py_None) return true;
    static constexpr char message[] = "max_depth must be a non-negative integer or None";
    // bool is an int subclass, so True would otherwise pass as depth 1; only an exact bool is
    // refused.
    if (Py_IS_TYPE(object, &PyBool_Type)) return raise_value_error(message);
    std::uint64_t depth = 0;
    if (!to_u64(object, depth)) {
        // to_u64's TypeError or OverflowError (e.g. for -1) is swapped for one ValueError; an
        // interruption is passed on instead.
        if (!discard_ordinary_error()) return false;
        return raise_value_error(message);
    }
    out = depth;
    return true;
}

struct EcosystemSwitches {
    bool python = false;
    bool node = false;
};

bool parse_ecosystems(PyObject* object, EcosystemSwitches& out) {
    if (object == nullptr || object == Py_None) {
        // Omitted or None selects both ecosystems.
        out = {true, true};
        return true;
    }
    // A str is iterable, so 'python' would otherwise be read one character at a time.
    if (PyUnicode_Check(object)) return raise_type_error("ecosystems must be an iterable of ecosystem names, not a string");
    Ref iterator(PyObject_GetIter(object));
    if (!iterator) {
        if (!discard_ordinary_error()) return false;
        return raise_type_error("ecosystems must be an iterable of ecosystem names");
    }
    EcosystemSwitches selected;
    // PyIter_Next returns null both at the end and on error, and the check after the loop tells
    // them apart. Repeated names are harmless: ['node', 'node'] selects node only.
    while (Ref item{PyIter_Next(iterator.get())}) {
        if (!PyUnicode_Check(item.get())) return raise_type_error("ecosystems must contain only strings");
        if (PyUnicode_CompareWithASCIIString(item.get(), "python") == 0) {
            selected.python = true;
        } else if (PyUnicode_CompareWithASCIIString(item.get(), "node") == 0) {
            selected.node = true;
        } else {
            PyErr_Format(PyExc_ValueError, "unknown ecosystem '%U'; expected 'python' or 'node'", item.get());
            return false;
        }
    }
    if (PyErr_Occurred()) return false;  // the caller's iterator failed
    // An empty iterable selects nothing and is refused.
    if (!selected.python && !selected.node) {
        return raise_value_error("ecosystems must contain at least one of: 'python', 'node'");
    }
    out = selected;
    return true;
}

// Runs an analysis core without the interpreter lock and wraps its record.
// The frames from here down to the module function own no Python reference
// while the core runs: a finalising interpreter may end the thread while it
// takes the lock back, and that unwind runs their destructors without the
// lock.
template <class Core>
PyObject* run_core(const ModuleState& state, Core&& core) {
    // An empty result means the core failed with an exception set, and nullptr passes it on.
    std::optional<ScanResult> result = run_unlocked(state, std::forward<Core>(core));
    if (!result) return nullptr;
    return create_result_object(state, std::move(*result));
}

// ---- scan -----------------------------------------------------------------

constexpr const char* scan_parameters[] = {
    "root", "ecosystems", "application_dir", "entrypoint", "max_files", "follow_symlinks", "extra_ignore_files",
    "max_depth",
};
// Each enumerator indexes both scan_parameters and the bound array, so the two lists must keep the
// same order and length.
enum ScanParameter : std::size_t {
    scan_root, scan_ecosystems, scan_application_dir, scan_entrypoint, scan_max_files, scan_follow_symlinks,
    scan_extra_ignore_files, scan_max_depth, scan_parameter_count
};
// Only `root` may be given by position and only `root` is required; the rest are keyword-only with
// defaults.
constexpr FunctionDescription scan_description{"scan", scan_parameters, 1, 1};

PyObject* scan_entry(const ModuleState& state, std::string root, PyObject* ecosystems_object, ScanOptions options,
                     PyObject* max_depth_object) {
    // max_depth and ecosystems are checked here instead of through convert, so their errors carry
    // their own messages and no parameter note.
    if (!parse_max_depth(max_depth_object, options.max_depth)) return nullptr;
    EcosystemSwitches ecosystems;
    if (!parse_ecosystems(ecosystems_object, ecosystems)) return nullptr;
    // Example: ecosystems=['node'] with entrypoint='app.py' raises ValueError before any scanning.
    if (options.entrypoint && !ecosystems.python) {
        raise_value_error("entrypoint requires the 'python' ecosystem");
        return nullptr;
    }
    options.python = ecosystems.python;
    options.node = ecosystems.node;
    // The lambda captures `root` and `options` by reference; both live in this frame until
    // run_core returns.
    return run_core(state, [&] { return scan_directory(root, options); });
}

PyObject* extract_scan_arguments(const ModuleState& state, PyObject* const* args, Py_ssize_t nargs,
                                 PyObject* kwnames) {
    // Value-initialised to nullptr, as bind_arguments requires.
    std::array<PyObject*, scan_parameter_count> bound{};
    if (!bind_arguments(scan_description, args, nargs, kwnames, bound)) return nullptr;
    const std::span<const char* const> names = scan_parameters;
    std::string root;
    ScanOptions options;
    // The && chain stops at the first failure, so at most one exception is pending; root is
    // converted first, and the order differs from the parameter list.
    const bool converted = convert(bound, names, scan_root, to_path_text, root) &&
                           convert(bound, names, scan_application_dir, to_optional_text, options.application_dir) &&
                           convert(bound, names, scan_entrypoint, to_optional_text, options.entrypoint) &&
                           convert(bound, names, scan_max_files, to_optional_u64, options.max_files) &&
                           convert(bound, names, scan_follow_symlinks, to_flag, options.follow_symlinks) &&
                           convert(bound, names, scan_extra_ignore_files, to_optional_text_list,
                                   options.extra_ignore_files);
    if (!converted) return nullptr;
    // ecosystems and max_depth are passed on raw for scan_entry to check.
    return scan_entry(state, std::move(root), bound[scan_ecosystems], std::move(options), bound[scan_max_depth]);
}

// ---- analyze --------------------------------------------------------------

constexpr const char* analyze_parameters[] = {
    "files", "contents", "ecosystems", "inventory_complete", "hints", "max_files", "max_file_bytes", "max_depth",
};
enum AnalyzeParameter : std::size_t {
    analyze_files, analyze_contents, analyze_ecosystems, analyze_inventory_complete, analyze_hints,
    analyze_max_files, analyze_max_file_bytes, analyze_max_depth, analyze_parameter_count
};
// files and contents may be given by position; only files is required.
constexpr FunctionDescription analyze_description{"analyze", analyze_parameters, 2, 1};

// The three keys of an inventory item, made once per call.
struct ItemKeys {
    // Interned once per call; if any creation fails, ready() is false with the exception set.
    Ref path{PyUnicode_InternFromString("path")};
    Ref size{PyUnicode_InternFromString("size")};
    Ref is_symlink{PyUnicode_InternFromString("is_symlink")};
    bool ready() const { return path && size && is_symlink; }
};

// item[key] as subscription gives it. An exact dict, the usual item, is read
// directly, and a missing key then leaves no exception set.
Ref item_value(PyObject* item, PyObject* key) {
    // Non-exact dicts and other mappings go through subscription, where a missing key raises
    // KeyError; an exact dict gives an empty Ref with no exception.
    if (!PyDict_CheckExact(item)) return Ref(PyObject_GetItem(item, key));
#if PY_VERSION_HEX >= 0x030D0000
    PyObject* value = nullptr;
    // A negative result means the lookup itself failed.
    if (PyDict_GetItemRef(item, key, &value) < 0) return Ref();
    return Ref(value);
#else
    return Ref::borrow(PyDict_GetItemWithError(item, key));
#endif
}

// The UTF-8 bytes of a str, read in place: `held` keeps the str alive.
std::optional<std::string_view> held_text(PyObject* str, HeldReferences& held) {
    Py_ssize_t size = 0;
    // The UTF-8 form is cached inside the str object, so the view is valid while the str lives; a
    // str with lone surrogates fails to encode here.
    const char* data = PyUnicode_AsUTF8AndSize(str, &size);
    if (data == nullptr) return std::nullopt;
    held.hold(str);
    return std::string_view(data, static_cast<std::size_t>(size));
}

bool extract_inventory_item(PyObject* item, std::size_t index, const ItemKeys& keys, HeldReferences& held,
                            InventoryEntry& entry) {
    // Any failure for the path (missing key, non-str, unencodable) becomes one TypeError naming
    // the index, e.g. "files[3].path must be a string", unless it is not an ordinary Exception.
    const Ref path = item_value(item, keys.path.get());
    std::optional<std::string_view> path_text;
    if (path && PyUnicode_Check(path.get())) path_text = held_text(path.get(), held);
    if (!path_text) {
        if (!discard_ordinary_error()) return false;
        PyErr_Format(PyExc_TypeError, "files[%zu].path must be a string", index);
        return false;
    }
    entry.path = *path_text;

    const Ref size = item_value(item, keys.size.get());
    // None is stored as size 0; a missing size key is an error, unlike a missing is_symlink.
    if (size && size.get() == Py_None) {
        entry.size = 0;
    } else if (!size || Py_IS_TYPE(size.get(), &PyBool_Type) || !to_u64(size.get(), entry.size)) {
        if (!discard_ordinary_error()) return false;
        PyErr_Format(PyExc_TypeError, "files[%zu].size must be a non-negative integer or None", index);
        return false;
    }

    const Ref is_symlink = item_value(item, keys.is_symlink.get());
    // A missing is_symlink defaults to false: an exact dict sets no error, and a mapping's
    // KeyError is cleared. Any other error comes from the caller's object and is passed on.
    if (!is_symlink) {
        if (PyErr_Occurred()) {
            if (!PyErr_ExceptionMatches(PyExc_KeyError)) return false;  // the caller's own failure
            PyErr_Clear();
        }
        entry.is_symlink = false;
    } else if (Py_IS_TYPE(is_symlink.get(), &PyBool_Type)) {
        entry.is_symlink = is_symlink.get() == Py_True;
    } else {
        PyErr_Format(PyExc_TypeError, "files[%zu].is_symlink must be a bool", index);
        return false;
    }
    return true;
}

bool collect_inventory_entries(PyObject* files, HeldReferences& held, std::vector<InventoryEntry>& entries) {
    const ItemKeys keys;
    // On failure `entries` may hold partly filled items; the caller then returns nullptr and drops
    // them.
    if (!keys.ready()) return false;
    if (PyList_CheckExact(files)) {
        // What iterating the list does, without an iterator object: the
        // length is read again at each step, as the list may change under
        // a caller's item.
        entries.reserve(static_cast<std::size_t>(PyList_GET_SIZE(files)));
        // held is told the expected count, one path per item.
        held.expect(static_cast<std::size_t>(PyList_GET_SIZE(files)));
        for (Py_ssize_t index = 0; index < PyList_GET_SIZE(files); ++index) {
#if PY_VERSION_HEX >= 0x030D0000
            // Without a global lock another thread may shorten the list
            // between the length and the item: that ends the iteration too.
            const Ref item(PyList_GetItemRef(files, index));
            // An IndexError means the list shrank, which ends the iteration with the entries read
            // so far, as list iteration would.
            if (!item) {
                if (!PyErr_ExceptionMatches(PyExc_IndexError)) return false;
                PyErr_Clear();
                return true;
            }
#else
            const Ref item = Ref::borrow(PyList_GET_ITEM(files, index));
#endif
            // The entry is added before it is filled; a failed fill returns false and the whole
            // call fails.
            InventoryEntry& entry = entries.emplace_back();
            if (!extract_inventory_item(item.get(), static_cast<std::size_t>(index), keys, held, entry)) return false;
        }
        return true;
    }
    Ref iterator(PyObject_GetIter(files));
    if (!iterator) return false;
    for (std::size_t index = 0;; ++index) {
        Ref item(PyIter_Next(iterator.get()));
        // A null item is either the end (no error, success) or the iterator's failure.
        if (!item) return !PyErr_Occurred();
        InventoryEntry& entry = entries.emplace_back();
        if (!extract_inventory_item(item.get(), index, keys, held, entry)) return false;
    }
}

// A content's bytes. Those of `bytes` (never changed in place) are read
// where they are; any other accepted type is copied, since a bytearray or a
// sequence may change while the analysis runs without the lock.
bool extract_content_bytes(PyObject* value, HeldReferences& held, std::optional<std::string_view>& out) {
    // None means no content for this path: `out` is empty, which differs from zero bytes.
    if (value == Py_None) {
        out.reset();
        return true;
    }
    if (PyBytes_Check(value)) {
        held.hold(value);
        out.emplace(PyBytes_AS_STRING(value), static_cast<std::size_t>(PyBytes_GET_SIZE(value)));
        return true;
    }
    if (PyByteArray_Check(value)) {
        // The bytearray's bytes are copied now, while the lock is held, and held owns the copy
        // that `out` views.
        out = held.keep_copy(std::string(PyByteArray_AS_STRING(value),
                                         static_cast<std::size_t>(PyByteArray_GET_SIZE(value))));
        return true;
    }
    std::string bytes;
    const bool converted =
        for_each_sequence_item(value, "bytes, bytearray, a sequence of integers or None", [&](PyObject* item) {
            // Each item is converted through __index__, so e.g. [0, 255] gives two bytes, while
            // [256] or [-1] raise ValueError.
            Ref index(PyNumber_Index(item));
            if (!index) return false;
            // An int beyond the range of long raises OverflowError here and stops the loop.
            const long byte = PyLong_AsLong(index.get());
            if (byte == -1 && PyErr_Occurred()) return false;
            if (byte < 0 || byte > 255) return raise_value_error("byte must be in range(0, 256)");
            bytes.push_back(static_cast<char>(byte));
            return true;
        });
    if (converted) out = held.keep_copy(std::move(bytes));
    return converted;
}

bool extract_content_item(PyObject* element, HeldReferences& held, ProvidedContent& content) {
    // Tuple subclasses pass; a [path, content] list is refused.
    if (!PyTuple_Check(element)) {
        raise_wrong_type("a (path, content) tuple", element);
        return false;
    }
    if (PyTuple_GET_SIZE(element) != 2) {
        PyErr_Format(PyExc_ValueError, "expected a (path, content) tuple of 2 items, not %zd",
                     PyTuple_GET_SIZE(element));
        return false;
    }
    PyObject* path_object = PyTuple_GET_ITEM(element, 0);
    if (!PyUnicode_Check(path_object)) {
        raise_wrong_type("str", path_object);
        return false;
    }
    std::optional<std::string_view> path = held_text(path_object, held);
    if (!path) return false;
    content.path = *path;
    // The path is already held and stored when the bytes are read, so a content failure still
    // leaves the path in held.
    return extract_content_bytes(PyTuple_GET_ITEM(element, 1), held, content.value);
}

// Every element that `contents.items()` yields, in that order; the intake
// keeps the later of two for one path.
bool collect_contents(PyObject* contents, HeldReferences& held, std::vector<ProvidedContent>& out) {
    // Any object with an items() method is accepted, and the method is called even on an exact
    // dict.
    Ref items(PyObject_CallMethod(contents, "items", nullptr));
    Ref iterator(items ? PyObject_GetIter(items.get()) : nullptr);
    if (!iterator) return false;
    // Sizes are reserved only for an exact dict, whose length is known without running Python
    // code.
    if (PyDict_CheckExact(contents)) {
        out.reserve(static_cast<std::size_t>(PyDict_GET_SIZE(contents)));
        held.expect(2 * static_cast<std::size_t>(PyDict_GET_SIZE(contents)));  // each path and its bytes
    }
    while (Ref element{PyIter_Next(iterator.get())}) {
        // The element is appended before it is filled, so `out` holds a partial entry when this
        // returns false.
        if (!extract_content_item(element.get(), held, out.emplace_back())) return false;
    }
    // The loop ends on null both at exhaustion and on error; this tells them apart.
    return !PyErr_Occurred();
}

// The only hint is "script_patterns"; any other key is refused by name.
bool take_script_patterns(std::optional<HintMap> hints, std::vector<std::string>& patterns) {
    // hints is taken by value so the found entry can be moved out and erased.
    if (!hints) return true;
    if (auto found = hints->find("script_patterns"); found != hints->end()) {
        patterns = std::move(found->second);
        hints->erase(found);
    }
    // std::map iterates in key order, so with several unknown keys the smallest is named: {'b':
    // [], 'a': []} reports 'a'.
    if (hints->empty()) return true;
    Ref key(new_str(hints->begin()->first));
    // If new_str fails, its own exception is left set instead.
    if (key) PyErr_Format(PyExc_ValueError, "unknown analysis hint: %U", key.get());
    return false;
}

struct AnalyzeArguments {
    // Borrowed from the call's arguments; they stay valid for the duration of the call.
    PyObject* files = nullptr;
    PyObject* contents = nullptr;
    PyObject* ecosystems = nullptr;
    PyObject* max_depth = nullptr;
    bool inventory_complete = true;
    std::optional<HintMap> hints;
    std::optional<std::uint64_t> max_files;
    std::uint64_t max_file_bytes = default_max_file_bytes;
};

// Runs `core` without the interpreter lock while `held` keeps the caller's
// texts alive (see HeldReferences for a thread ended meanwhile).
template <class Core>
auto run_unlocked_holding(const ModuleState& state, HeldReferences& held, Core&& core) {
    // lock_released and lock_taken_back bracket run_unlocked in this order, and the value is
    // returned only after both have run.
    held.lock_released();
    auto value = run_unlocked(state, std::forward<Core>(core));
    held.lock_taken_back();
    return value;
}

PyObject* analyze_entry(const ModuleState& state, AnalyzeArguments arguments) {
    // Checked before any argument object is read; the default is 2097152.
    if (arguments.max_file_bytes == 0) {
        raise_value_error("max_file_bytes must be a positive integer");
        return nullptr;
    }
    std::optional<std::uint64_t> max_depth;
    if (!parse_max_depth(arguments.max_depth, max_depth)) return nullptr;
    // Paths and `bytes` contents are read where they are, not copied.
    HeldReferences held;
    std::vector<InventoryEntry> entries;
    if (!collect_inventory_entries(arguments.files, held, entries)) return nullptr;
    std::vector<ProvidedContent> contents;
    // contents omitted or None leaves the vector empty.
    if (arguments.contents != nullptr && arguments.contents != Py_None &&
        !collect_contents(arguments.contents, held, contents)) {
        return nullptr;
    }
    std::vector<std::string> script_patterns;
    if (!take_script_patterns(std::move(arguments.hints), script_patterns)) return nullptr;

    // Checking, sorting and filtering the inventory need no Python object.
    auto built = run_unlocked_holding(state, held, [&] {
        return build_inventory_file_set(std::move(entries), std::move(contents), std::move(script_patterns),
                                        arguments.max_files, arguments.max_file_bytes, max_depth);
    });
    // An empty optional means the unlocked run failed; otherwise the variant holds either an error
    // message or the built FileSet.
    if (!built) return nullptr;
    // A message from the build becomes ValueError; if making the str fails, that error stands
    // instead.
    if (auto* message = std::get_if<std::string>(&*built)) {
        Ref text(new_str(*message));
        if (text) PyErr_SetObject(PyExc_ValueError, text.get());
        return nullptr;
    }
    std::unique_ptr<FileSet> files = std::move(std::get<std::unique_ptr<FileSet>>(*built));

    EcosystemSwitches ecosystems;
    // ecosystems is parsed only after the inventory is built, so a bad inventory is reported
    // before a bad ecosystems value.
    if (!parse_ecosystems(arguments.ecosystems, ecosystems)) return nullptr;
    // The set views the held texts, so it goes before they are let go; it is
    // dropped without the lock, as it holds no Python object.
    std::optional<ScanResult> result = run_unlocked_holding(state, held, [&] {
        // inventory_complete and the ecosystem switches are passed straight to the core.
        ScanResult analysed =
            analyze_inventory(*files, arguments.inventory_complete, ecosystems.python, ecosystems.node);
        files.reset();
        return analysed;
    });
    if (!result) return nullptr;
    return create_result_object(state, std::move(*result));
}

PyObject* extract_analyze_arguments(const ModuleState& state, PyObject* const* args, Py_ssize_t nargs,
                                    PyObject* kwnames) {
    // Value-initialised to nullptr, as bind_arguments requires.
    std::array<PyObject*, analyze_parameter_count> bound{};
    if (!bind_arguments(analyze_description, args, nargs, kwnames, bound)) return nullptr;
    const std::span<const char* const> names = analyze_parameters;
    AnalyzeArguments arguments;
    // Only the plain values are converted here; files, contents, ecosystems and max_depth are
    // checked by analyze_entry, with no parameter note on failure.
    const bool converted =
        convert(bound, names, analyze_inventory_complete, to_flag, arguments.inventory_complete) &&
        convert(bound, names, analyze_hints, to_optional_hints, arguments.hints) &&
        convert(bound, names, analyze_max_files, to_optional_u64, arguments.max_files) &&
        convert(bound, names, analyze_max_file_bytes, to_u64, arguments.max_file_bytes);
    if (!converted) return nullptr;
    arguments.files = bound[analyze_files];
    arguments.contents = bound[analyze_contents];
    arguments.ecosystems = bound[analyze_ecosystems];
    arguments.max_depth = bound[analyze_max_depth];
    return analyze_entry(state, std::move(arguments));
}

PyObject* scan_function(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    // The whole call, binding included, runs through guarded with this module's state.
    const ModuleState& state = module_state(module);
    return guarded(state, [&] { return extract_scan_arguments(state, args, nargs, kwnames); });
}

PyObject* analyze_function(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    const ModuleState& state = module_state(module);
    return guarded(state, [&] { return extract_analyze_arguments(state, args, nargs, kwnames); });
}

}  // namespace

// METH_FASTCALL | METH_KEYWORDS gives the (module, args, nargs, kwnames) convention scan_function
// has; the cast through void(*)() turns it into the PyCFunction type the table stores. The
// docstring's first line ending in --\n\n supplies the text signature for introspection.
PyMethodDef scan_method = {
    "scan",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&scan_function)),
    METH_FASTCALL | METH_KEYWORDS,
    "scan(root, *, ecosystems=None, application_dir=None, entrypoint=None, max_files=None, follow_symlinks=False, "
    "extra_ignore_files=None, max_depth=None)\n--\n\n"
    "Statically analyze a directory: find applications, technologies,\n"
    "entrypoints, build facts, and problems without executing user code.",
};

// Same convention as scan; the docstring signature shows files and contents as positional,
// matching analyze_description.
PyMethodDef analyze_method = {
    "analyze",
    reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&analyze_function)),
    METH_FASTCALL | METH_KEYWORDS,
    "analyze(files, contents=None, *, ecosystems=None, inventory_complete=True, hints=None, max_files=None, "
    "max_file_bytes=2097152, max_depth=None)\n--\n\n"
    "Analyze a caller-provided repository inventory without filesystem or\n"
    "network access. Missing contents are returned as ordered file requests.",
};

}  // namespace vossik::py
