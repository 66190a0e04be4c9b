#pragma once
// The document's form: defaults and the normalising load; private to the store.

#include <QByteArray>

#include "store/json_util.h"

namespace kestrova::detail {

Json default_settings(int year);
Json default_document(int year);
// Parses and normalises a stored document; throws on anything it cannot use.
Json load_document(const QByteArray& raw, int year);

}  // namespace kestrova::detail
