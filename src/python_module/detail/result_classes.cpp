#include "python_module/detail/result_classes.h"

#include <array>
#include <cstddef>
#include <new>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "model/json_writer.h"
#include "python_module/detail/internal_fault.h"
#include "python_module/detail/py_ref.h"
#include "python_module/detail/text.h"

namespace vossik::py {
namespace {

// An instance: the object header followed by the record it holds. No
// instance dictionary, no weak-reference slot.
template <class Record>
struct ResultObject {
    PyObject_HEAD
    Record record;
};

template <class Record>
const Record& record_of(PyObject* self) {
    return reinterpret_cast<ResultObject<Record>*>(self)->record;
}

template <class Record, class... Classes>
constexpr std::size_t index_among(const std::tuple<Classes...>&) {
    std::size_t index = 0;
    const bool found = ((std::is_same_v<Record, typename Classes::record_type> || (++index, false)) || ...);
    return found ? index : sizeof...(Classes);
}

template <class Record>
constexpr std::size_t class_index = index_among<Record>(registered_classes);

// Every record of the model has one class, and nothing else has one.
static_assert(std::tuple_size_v<decltype(registered_classes)> == result_class_count &&
              std::tuple_size_v<ResultRecords> == result_class_count &&
              []<class... Records>(std::type_identity<std::tuple<Records...>>) {
                  return ((class_index<Records> < result_class_count) && ...);
              }(std::type_identity<ResultRecords>{}));

template <class Record>
PyObject* new_instance(const ModuleState& state, Record&& record) {
    static_assert(class_index<Record> < result_class_count, "not a result record");
    static_assert(std::is_nothrow_move_constructible_v<Record>);
    auto* type = reinterpret_cast<PyTypeObject*>(state.classes[class_index<Record>]);
    PyObject* self = type->tp_alloc(type, 0);
    if (self == nullptr) return nullptr;  // the record is dropped by the caller's scope
    new (&reinterpret_cast<ResultObject<Record>*>(self)->record) Record(std::move(record));
    return self;
}

template <class Record>
void dealloc_result_object(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    reinterpret_cast<ResultObject<Record>*>(self)->record.~Record();
    type->tp_free(self);
    Py_DECREF(type);  // instances of heap types own a reference to their class
}

// Field values to new Python objects: one overload per field type. The
// templates call each other, so all are declared before any is defined.
template <class T>
PyObject* to_python(const ModuleState& state, const std::optional<T>& value);
template <class T>
PyObject* to_python(const ModuleState& state, const std::vector<T>& items);

PyObject* to_python(const ModuleState&, const std::string& text) { return new_str(text); }
PyObject* to_python(const ModuleState&, const SharedText& text) { return new_str(text.view()); }
PyObject* to_python(const ModuleState&, bool flag) { return PyBool_FromLong(flag ? 1 : 0); }
PyObject* to_python(const ModuleState&, std::uint32_t number) { return PyLong_FromUnsignedLong(number); }

template <Vocabulary E>
PyObject* to_python(const ModuleState&, E value) {
    return new_str(spelling(value));
}

template <class Record>
    requires(class_index<Record> < result_class_count)
PyObject* to_python(const ModuleState& state, const Record& record) {
    return new_instance(state, Record(record));
}

template <class T>
PyObject* to_python(const ModuleState& state, const std::optional<T>& value) {
    if (!value) Py_RETURN_NONE;
    return to_python(state, *value);
}

template <class T>
PyObject* to_python(const ModuleState& state, const std::vector<T>& items) {
    Ref list(PyList_New(static_cast<Py_ssize_t>(items.size())));
    if (!list) return nullptr;
    for (std::size_t i = 0; i < items.size(); ++i) {
        PyObject* item = to_python(state, items[i]);
        if (item == nullptr) return nullptr;  // the list releases what it holds
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
}

// The getter of field `I` of `Record`: a new Python object from a copy of the
// field's value.
template <class Record, std::size_t I>
PyObject* get_result_attribute(PyObject* self, void*) {
    constexpr auto field = std::get<I>(Record::fields());
    const ModuleState& state = defining_module_state(Py_TYPE(self));
    return guarded(state, [&] { return to_python(state, record_of<Record>(self).*field.member); });
}

// One getter per field, named as the field, in field-list order. The names
// are string literals, so `data()` is null-terminated.
template <class Record, std::size_t... I>
constexpr std::array<PyGetSetDef, sizeof...(I) + 1> make_getters(std::index_sequence<I...>) {
    return {{{std::get<I>(Record::fields()).name.data(), &get_result_attribute<Record, I>, nullptr, nullptr,
              nullptr}...,
             {nullptr, nullptr, nullptr, nullptr, nullptr}}};
}

// The interpreter reads these and never writes; it takes them as non-const.
template <class Record>
constinit std::array getters = make_getters<Record>(std::make_index_sequence<field_count<Record>>{});

PyObject* scan_result_to_json_method(PyObject* self, PyObject*) {
    const ModuleState& state = defining_module_state(Py_TYPE(self));
    return guarded(state, [&] { return new_str(scan_result_to_json(record_of<ScanResult>(self))); });
}

PyObject* scan_result_repr(PyObject* self) {
    const ScanResult& result = record_of<ScanResult>(self);
    return PyUnicode_FromFormat("ScanResult(applications=%zu, diagnostics=%zu)", result.applications.size(),
                                result.diagnostics.size());
}

PyObject* diagnostic_repr(PyObject* self) {
    const ModuleState& state = defining_module_state(Py_TYPE(self));
    return guarded(state, [&] {
        const Diagnostic& diagnostic = record_of<Diagnostic>(self);
        std::string text = "Diagnostic(" + diagnostic.code + " [" + std::string(spelling(diagnostic.severity)) + "] " +
                           diagnostic.message;
        if (diagnostic.path) text += " at " + *diagnostic.path;
        text += ")";
        return new_str(text);
    });
}

PyMethodDef scan_result_methods[] = {
    {"to_json", &scan_result_to_json_method, METH_NOARGS,
     "to_json($self)\n--\n\nCanonical JSON: UTF-8, struct-declaration key order, compact."},
    {nullptr, nullptr, 0, nullptr},
};

// Slot lists: each class has its deallocation and getters; ScanResult and
// Diagnostic add their own representation (and ScanResult its method).
template <class Record>
PyType_Slot class_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_result_object<Record>)},
    {Py_tp_getset, getters<Record>.data()},
    {0, nullptr},
};
template <>
PyType_Slot class_slots<ScanResult>[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_result_object<ScanResult>)},
    {Py_tp_getset, getters<ScanResult>.data()},
    {Py_tp_methods, scan_result_methods},
    {Py_tp_repr, reinterpret_cast<void*>(&scan_result_repr)},
    {0, nullptr},
};
template <>
PyType_Slot class_slots<Diagnostic>[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(&dealloc_result_object<Diagnostic>)},
    {Py_tp_getset, getters<Diagnostic>.data()},
    {Py_tp_repr, reinterpret_cast<void*>(&diagnostic_repr)},
    {0, nullptr},
};

// Not instantiable from Python and not a base type. The class objects stay
// open to attribute assignment, like ordinary classes; instances do not.
constexpr unsigned int class_flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION;

template <class Record>
constexpr PyType_Spec describe_class(PythonClass<Record> python_class) {
    return PyType_Spec{python_class.type_name, static_cast<int>(sizeof(ResultObject<Record>)), 0, class_flags,
                       class_slots<Record>};
}

// Indexed by registration order. The interpreter reads these and never writes.
constinit std::array class_descriptions =
    std::apply([](auto... python_class) { return std::array{describe_class(python_class)...}; }, registered_classes);

}  // namespace

const char* result_class_name(std::size_t index) { return class_descriptions[index].name + type_name_prefix; }

PyObject* create_result_class(PyObject* module, std::size_t index) {
    return PyType_FromModuleAndSpec(module, &class_descriptions[index], nullptr);
}

PyObject* create_result_object(const ModuleState& state, ScanResult&& record) {
    return new_instance(state, std::move(record));
}

}  // namespace vossik::py
