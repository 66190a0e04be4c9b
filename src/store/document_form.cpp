// The document's form: the defaults of a new document and the load that brings a
// stored one (of any earlier form) to the form the store works on.
#include "store/document_form.h"

#include <stdexcept>

#include "store/data_manager_impl.h"
#include "store/document_file.h"

namespace kestrova::detail {

Json default_settings(int year) {
    Json s = Json::object();
    s["pta_name"] = "";
    s["school_name"] = "";
    s["password_hash"] = "";
    s["password_enabled"] = false;
    s["current_year"] = year;
    return s;
}

Json default_document(int year) {
    Json d = Json::object();
    d["settings"] = default_settings(year);
    d["members"] = Json::array();
    d["departments"] = Json::array();
    d["events"] = Json::array();
    d["minutes"] = Json::array();
    return d;
}

// Parses and normalises a stored document; throws on anything it cannot use.
Json load_document(const QByteArray& raw, int year) {
    Json doc = parse_document(std::string_view(raw.constData(), size_t(raw.size())));
    if (!doc.is_object()) throw std::runtime_error("the document is not a JSON object");

    const Json defaults = default_document(year);
    for (const auto& [key, value] : defaults.items()) {
        if (!doc.contains(key)) doc[key] = value;
    }
    if (!doc["settings"].is_object()) throw std::runtime_error("settings is not an object");
    for (const char* key : {"members", "departments", "events", "minutes"}) {
        if (!doc[key].is_array()) throw std::runtime_error(std::string(key) + " is not a list");
    }
    Json& settings = doc["settings"];
    for (const auto& [key, value] : defaults["settings"].items()) {
        if (!settings.contains(key)) settings[key] = value;
    }
    for (Json& ev : doc["events"]) {
        if (!ev.is_object()) continue;
        normalize_attachment_list(ev, "photos");
        if (!ev.contains("pdfs")) {
            ev["pdfs"] = Json::array();
        } else {
            normalize_attachment_list(ev, "pdfs");
        }
    }
    for (Json& mn : doc["minutes"]) {
        if (mn.is_object()) normalize_attachment_list(mn, "attachments");
    }
    return doc;
}

}  // namespace kestrova::detail
