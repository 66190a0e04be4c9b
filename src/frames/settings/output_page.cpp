/*
 * Exports the member list as a PDF from two buttons that differ only in the mode they pass, print
 * or share. Both lead to _export_member_pdf, which collects members, departments and settings from
 * the store at the moment of the click and hands the result to the helpers that inform the user.
 */
#include "frames/settings/output_page.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "frames/members/member_rows.h"
#include "frames/theme.h"
#include "frames/widgets/export_notice.h"
#include "frames/widgets/look.h"
#include "output/pdf_generator.h"
#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/settings_store.h"

namespace kestrova {

OutputPage::OutputPage(QWidget* parent, DataManager& dm, ScreenHost& app)
    : SettingsPage(parent, dm, app, QStringLiteral("出力"), "output_page") {
    heading(QStringLiteral("📄 PDF出力"));
    col()->addWidget(theme::label(this, QStringLiteral("会員名簿をPDF出力できます。"), 11, false, kSettingsGrey));
    col()->addSpacing(4);
    auto* pdf_print = look::button(this, QStringLiteral("🖨️ 会員名簿（印刷用）"), QStringLiteral("pdf_print_button"),
                                   QSize(180, 32));
    connect(pdf_print, &QPushButton::clicked, this, [this] { _export_member_pdf(pdf_generator::Mode::print); });
    auto* pdf_share = look::button(this, QStringLiteral("📤 会員名簿（共有用）"), QStringLiteral("pdf_share_button"),
                                   QSize(180, 32));
    connect(pdf_share, &QPushButton::clicked, this, [this] { _export_member_pdf(pdf_generator::Mode::share); });
    add_button_row({pdf_print, pdf_share});
}

void OutputPage::_export_member_pdf(pdf_generator::Mode mode) {
    const OutputResult r = pdf_generator::export_member_list_pdf(
        members_for_documents(dm, true), dm.departments().get_departments(), dm.settings().get_settings(), mode, this);
    // The status is not tested here: both helpers get the result whatever the outcome, so each has
    // to decide from it whether there is something to tell.
    look::show_pdf_failure(this, r);
    tell_export_notice(this, dm, r);
}

}  // namespace kestrova
