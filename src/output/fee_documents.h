#pragma once
// The membership fee documents: receipts (領収書), one page per paid family, and
// the year's collection list (集金一覧) as a PDF and as a print page, for the
// class representatives who collect cash. The ledger's CSV rows live here too.
// Like the other writers they read only what they are handed.

#include <QDate>
#include <QString>
#include <QStringList>
#include <vector>

#include "output/output_result.h"
#include "output/pdf_layout.h"
#include "store/fees.h"

class QWidget;

namespace kestrova::fee_documents {

// The receipts of the paid families among `lines`, one per page, in their order.
pdf::Story receipts_story(const std::vector<FeeLine>& lines, const Settings& settings, int year, const QDate& today);
pdf::Story collection_story(const std::vector<FeeLine>& lines, const Settings& settings, int year,
                            const QDate& today);
QString collection_html(const std::vector<FeeLine>& lines, const Settings& settings, int year, const QDate& today);

QString receipts_file_name(int year, const QString& family, const QDate& today);  // family "" for all
QString collection_file_name(int year, const QDate& today);

// Ask where to save, write, confirm in a "完了" box. Nothing paid: a failure that says so.
OutputResult export_receipts_pdf(const std::vector<FeeLine>& lines, const Settings& settings, int year,
                                 QWidget* parent = nullptr);
OutputResult export_collection_pdf(const std::vector<FeeLine>& lines, const Settings& settings, int year,
                                   QWidget* parent = nullptr);
// Writes the print page into the print folder and opens it in the browser.
OutputResult print_collection(const std::vector<FeeLine>& lines, const Settings& settings, int year);

// The ledger as CSV rows: the heading, then one row per family.
QStringList ledger_headings();
std::vector<QStringList> ledger_csv_rows(const std::vector<FeeLine>& lines, int year);

}  // namespace kestrova::fee_documents
