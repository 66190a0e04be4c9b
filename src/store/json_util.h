#pragma once
// Forgiving readers over nlohmann values; private to the store.

#include <QString>
#include <nlohmann/json.hpp>
#include <string>

namespace kestrova::detail {

using Json = nlohmann::ordered_json;

// The member `key` of an object, or nullptr (also when `obj` is no object).
inline const Json* member(const Json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}
inline Json* member(Json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// The text of `key`, or "" when it is missing or not a text.
inline const std::string& str(const Json& obj, const char* key) {
    static const std::string empty;
    const Json* v = member(obj, key);
    return (v && v->is_string()) ? v->get_ref<const std::string&>() : empty;
}

inline QString qstr(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
inline QString qstr(const Json& obj, const char* key) { return qstr(str(obj, key)); }
inline std::string utf8(const QString& s) { return s.toStdString(); }

// The array of `key`, or nullptr when it is missing or no array.
inline const Json* array(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    return (v && v->is_array()) ? v : nullptr;
}
inline Json* array(Json& obj, const char* key) {
    Json* v = member(obj, key);
    return (v && v->is_array()) ? v : nullptr;
}

// `active` is true unless it is literally false; a missing key or another type counts as true.
inline bool is_active(const Json& m) {
    const Json* v = member(m, "active");
    return !(v && v->is_boolean() && !v->get<bool>());
}

// Sets `key` to `value`: replaces it in place, or appends it at the end of the object.
inline void merge(Json& obj, const char* key, Json value) { obj[key] = std::move(value); }

}  // namespace kestrova::detail
