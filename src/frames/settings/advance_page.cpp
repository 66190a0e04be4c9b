#include "frames/settings/advance_page.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "frames/screen_host.h"
#include "frames/settings/advance_texts.h"
#include "frames/theme.h"
#include "frames/widgets/look.h"
#include "platform/desktop.h"
#include "store/backups.h"
#include "output/committee_texts.h"
#include "store/committee_store.h"
#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/member_store.h"
#include "store/settings_store.h"

namespace kestrova {

namespace {
// The button's orange and hover, darkened from "#E67E22"/"#CA6F1E" so that its
// white text reads at 4.5:1.
const char* const kAdvanceOrange = "#AF5B12";
const char* const kAdvanceOrangeHover = "#8F4A0E";
}  // namespace

AdvancePage::AdvancePage(QWidget* parent, DataManager& dm, ScreenHost& app)
    : SettingsPage(parent, dm, app, QStringLiteral("年度更新"), "advance_page") {
    heading(QStringLiteral("📅 年度更新"));
    QLabel* note = wrapped(advance_settings_note(), 11, kSettingsGrey);
    note->setObjectName(QStringLiteral("advance_note"));
    col()->addWidget(note);
    col()->addSpacing(6);
    auto* advance = look::button(this, QStringLiteral("🔄 年度更新を実行"), QStringLiteral("advance_button"),
                                 QSize(180, 32));
    theme::style_button(advance, QString::fromLatin1(kAdvanceOrange), QString::fromLatin1(kAdvanceOrangeHover));
    connect(advance, &QPushButton::clicked, this, &AdvancePage::_run_advance_year);
    add_button_row({advance});
}

void AdvancePage::_run_advance_year() {
    const int year = dm.settings().get_settings().current_year().value_or(dm.current_calendar_year());
    // A second run moves every child up again: ask once more before it.
    const QString made_today = dm.advance_made_today();
    if (!made_today.isEmpty() &&
        !platform::ask_yes_no(this, QStringLiteral("年度更新の確認"), advance_second_run_text(made_today, year)))
        return;
    const AdvancePreview preview = dm.preview_advance_year();
    const int active = int(dm.members().get_members(true).size());
    if (!platform::ask_yes_no(this, QStringLiteral("年度更新の確認"), advance_confirmation_text(year, active, preview)))
        return;

    // The advance cannot be undone in place: a copy of the records comes first, and
    // without it nothing is changed.
    QString error;
    const std::optional<QString> copy = backups::write_backup(dm, backups::Kind::BeforeAdvance, &error);
    if (!copy) {
        platform::show_error(this, QStringLiteral("エラー"),
                             QStringLiteral("年度更新の前にデータのコピーを作れなかったため、年度更新を中止しました。\n"
                                            "理由: %1")
                                 .arg(error));
        return;
    }
    const backups::BackupInfo copy_info = backups::read_backup_info(*copy);

    int advanced = 0;
    QStringList retired;
    // The seats of the year that begins that this advance left empty: a reserve moves
    // up, or the seat stays empty (the committee screen shows the same lines).
    const auto vacancies = [this, year] {
        const CommitteeSelection s = dm.committee().get_committee_selection(year + 1);
        return s ? s.content().vacancies : std::vector<Vacancy>();
    };
    const size_t vacancies_before = vacancies().size();
    {
        // Members and year reach the file together, in one write.
        DataManager::DeferredSave once(dm);
        const AdvanceResult result = dm.advance_year();
        advanced = int(result.advanced.size());
        for (const Member& m : result.retired) retired << m.parent_name();
        SettingsFields fields;
        fields.current_year = year + 1;
        dm.settings().update_settings(fields);
    }
    AdvanceReport report = advance_completion_report(advanced, retired, copy_info.label());
    const std::vector<Vacancy> after = vacancies();
    if (after.size() > vacancies_before) {
        const std::vector<Vacancy> made(after.begin() + qsizetype(vacancies_before), after.end());
        const QStringList lines = vacancy_lines(
            made, [this](const QString& id) { return dm.members().get_member_by_id(id).parent_name(); },
            [this](const QString& id) { return dm.departments().get_department_name(id); });
        report.text += QStringLiteral("\n\n%1年度の委員選出: 選ばれた家庭が退会したため、補欠を繰り上げました"
                                      "（補欠がいない席は欠員です）。\n")
                           .arg(year + 1) +
                       lines.join(QLatin1Char('\n'));
    }
    if (report.details.isEmpty()) {
        platform::show_info(this, QStringLiteral("年度更新完了"), report.text);
    } else {
        platform::show_info(this, QStringLiteral("年度更新完了"), report.text, report.details);
    }
    Q_EMIT settings_changed();
    app.refresh_frame(QStringLiteral("home"));
    app.refresh_frame(QStringLiteral("member"));
}

}  // namespace kestrova
