#pragma once
// The one notice after an export while the records are encrypted: what is written
// out (PDF, CSV, a print page) is plain by nature, and the first export after
// encryption was turned on says so once.

class QWidget;

namespace kestrova {

class DataManager;
struct OutputResult;

// After an export that went well: the notice, when the store still owes it.
void tell_export_notice(QWidget* parent, DataManager& dm);
// The same after a writer's result: only when the file was written.
void tell_export_notice(QWidget* parent, DataManager& dm, const OutputResult& result);

}  // namespace kestrova
