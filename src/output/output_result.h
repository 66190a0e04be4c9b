#pragma once
// What a document writer reports back to the screen that called it.

#include <QString>

namespace kestrova {

struct OutputResult {
    enum class Status {
        done,            // the file was written (and, where asked, opened)
        cancelled,       // the user cancelled the save dialog: nothing written, nothing to show
        no_pdf_library,  // PDF output cannot run at all; found before any dialog opened
        failed,          // anything else; `error` holds the text for the error box
    };

    Status status = Status::done;
    QString path;   // the written file (done, and failed after the file was written)
    QString error;  // failed, no_pdf_library: the failure's text

    bool ok() const { return status == Status::done; }
    static OutputResult done_at(const QString& p) { return {Status::done, p, {}}; }
    static OutputResult cancelled() { return {Status::cancelled, {}, {}}; }
    static OutputResult failure(const QString& e, const QString& p = {}) { return {Status::failed, p, e}; }
};

}  // namespace kestrova
