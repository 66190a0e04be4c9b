// The committee selection screen: families with their standing, volunteers and
// exemptions entered on the screen, the draw stored as the year's selection, and
// confirming it.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

#include "app.h"
#include "frames/committee/committee_frame.h"
#include "store/committee_store.h"
#include "store/data_manager.h"
#include "store/member_store.h"
#include "support/fake_desktop.h"
#include "support/ui_env.h"

using namespace kestrova;
using kestrova::testing::ScreenEnv;

// The expected values below are worked out from this document. With current_year 2025 the screen
// opens on 2026 and needs 2 + 1 seats plus one reserve per department. m1 holds an office, m2 sits
// in d1, m7 has an office in its history, m11 has a single child in 6年 and m9 is inactive. Once m3
// volunteers and m4 is exempted, m5, m6, m8 and m10 remain for the draw. Only m5, m6 and m8 carry
// a parent_kana, which the order test depends on. Adding or changing a family shifts these counts.
static const char* kDocument = R"({"settings": {"current_year": 2025, "committee_rules": {
   "seats": [{"department_id": "d1", "seats": 2}, {"department_id": "d2", "seats": 1}], "reserves": 1}},
 "departments": [{"id": "d1", "name": "広報部"}, {"id": "d2", "name": "校外部"}],
 "members": [
  {"id": "m1", "parent_name": "会計家", "children": [{"name": "a", "grade": "1年"}], "position": "会計", "department_id": ""},
  {"id": "m2", "parent_name": "広報家", "children": [{"name": "b", "grade": "2年"}], "position": "一般会員", "department_id": "d1"},
  {"id": "m3", "parent_name": "立候補家", "children": [{"name": "c", "grade": "3年"}], "position": "一般会員", "department_id": ""},
  {"id": "m4", "parent_name": "病気家", "children": [{"name": "d", "grade": "4年"}], "position": "一般会員", "department_id": ""},
  {"id": "m5", "parent_name": "五番", "parent_kana": "ごばん", "children": [{"name": "e", "grade": "1年"}], "position": "一般会員", "department_id": ""},
  {"id": "m6", "parent_name": "六番", "parent_kana": "ろくばん", "children": [{"name": "f", "grade": "2年"}], "position": "一般会員", "department_id": ""},
  {"id": "m7", "parent_name": "七番", "children": [{"name": "g", "grade": "3年"}], "position": "一般会員", "department_id": "",
   "service_history": [{"id": "h", "year": 2024, "position": "PTA会長", "department_id": "", "note": ""}]},
  {"id": "m8", "parent_name": "八番", "parent_kana": "はちばん", "children": [{"name": "h", "grade": "5年"}], "position": "一般会員", "department_id": ""},
  {"id": "m10", "parent_name": "十番", "children": [{"name": "i", "grade": "5年"}], "position": "一般会員", "department_id": ""},
  {"id": "m11", "parent_name": "卒業家", "children": [{"name": "j", "grade": "6年"}], "position": "一般会員", "department_id": ""},
  {"id": "m9", "parent_name": "退会家", "children": [], "active": false, "position": "一般会員", "department_id": ""}]})";

// Drives real screens through a ScreenEnv, finding widgets by object name, and then checks both
// what the widgets show and what the store holds. Each test, and each case of the seed test,
// builds its own environment, so a stored draw or a queued answer cannot leak into the next one.
// Object names, column constants and Japanese texts are part of what is tested, so renaming one in
// the screen means changing it here.
class TestCommitteeFrame : public QObject {
    Q_OBJECT

    static QTreeWidgetItem* row_of(QTreeWidget* t, const QString& id) {
        // Rows are matched by the id kept in column 0 under MemberIdRole, not by position or name,
        // so the sort order can change without breaking the callers.
        for (int i = 0; i < t->topLevelItemCount(); ++i) {
            if (t->topLevelItem(i)->data(0, CommitteeFrame::MemberIdRole).toString() == id) return t->topLevelItem(i);
        }
        // An id without a row, such as the retired m9, ends here. Callers dereference the result
        // at once, so they must ask only for listed ids.
        return nullptr;
    }
    // Copies the cell texts out of the tree, so a result taken before a second draw can still be
    // compared after the tree has been filled again.
    static QList<QStringList> rows(QTreeWidget* t) {
        QList<QStringList> out;
        for (int i = 0; i < t->topLevelItemCount(); ++i) {
            QStringList cells;
            for (int c = 0; c < t->columnCount(); ++c) cells << t->topLevelItem(i)->text(c);
            out << cells;
        }
        return out;
    }

private slots:
    void families_show_history_and_exemption_reasons() {
        ScreenEnv env(QStringLiteral("committee"), kDocument);
        env.open();
        // The year offered is the one after current_year: 2025 + 1.
        QCOMPARE(env.w<QSpinBox>("committee_year")->value(), 2026);
        auto* t = env.w<QTreeWidget>("committee_families");
        QCOMPARE(t->topLevelItemCount(), 10);  // the retired family is not listed
        // Families with a reading first, in 五十音順; the others after, as stored.
        QCOMPARE(t->topLevelItem(0)->text(CommitteeFrame::COL_NAME), QStringLiteral("五番"));
        // By their readings the order is ごばん, はちばん, ろくばん. 会計家 comes fourth because m1 is the first
        // stored family without a reading.
        QCOMPARE(t->topLevelItem(1)->text(CommitteeFrame::COL_NAME), QStringLiteral("八番"));
        QCOMPARE(t->topLevelItem(2)->text(CommitteeFrame::COL_NAME), QStringLiteral("六番"));
        QCOMPARE(t->topLevelItem(3)->text(CommitteeFrame::COL_NAME), QStringLiteral("会計家"));
        // m1 has no service_history, so this entry comes from its present position and the current
        // year.
        QCOMPARE(row_of(t, "m1")->text(CommitteeFrame::COL_HISTORY), QStringLiteral("2025 会計"));
        QCOMPARE(row_of(t, "m1")->text(CommitteeFrame::COL_STATE), QStringLiteral("免除: 本部役員 会計（2025年度）"));
        // Membership of a department counts as committee service even though the position is 一般会員.
        QCOMPARE(row_of(t, "m2")->text(CommitteeFrame::COL_STATE), QStringLiteral("免除: 委員経験 広報部（2025年度）"));
        // This exemption comes from the stored service_history of 2024, as the present position of
        // m7 is an ordinary one.
        QCOMPARE(row_of(t, "m7")->text(CommitteeFrame::COL_STATE), QStringLiteral("免除: 本部役員 PTA会長（2024年度）"));
        QCOMPARE(row_of(t, "m5")->text(CommitteeFrame::COL_STATE), QStringLiteral("対象"));
        // Its only child finishes 6年 in March: gone before 2026, and not even a volunteer.
        QCOMPARE(row_of(t, "m11")->text(CommitteeFrame::COL_STATE), QStringLiteral("対象外: 卒業で退会（2025年度末）"));
        // The check boxes follow the selected family, so the row is chosen first. A leaving family
        // cannot volunteer, but it can still be given an exemption.
        t->setCurrentItem(row_of(t, "m11"));
        QVERIFY(!env.w<QCheckBox>("volunteer_check")->isEnabled());
        QVERIFY(env.w<QCheckBox>("exempt_check")->isEnabled());
        t->setCurrentItem(row_of(t, "m5"));
        QVERIFY(env.w<QCheckBox>("volunteer_check")->isEnabled());
        QVERIFY(env.w<QLabel>("committee_rules_line")->text().startsWith(QStringLiteral("必要人数: 広報部 2名・校外部 1名")));
        // No draw has been stored for 2026 yet, so there is nothing to confirm.
        QVERIFY(!env.w<QPushButton>("confirm_button")->isEnabled());
    }

    void volunteers_and_exemptions_go_into_the_draw_which_is_stored_and_redone_until_confirmed() {
        ScreenEnv env(QStringLiteral("committee"), kDocument);
        env.open();
        auto* t = env.w<QTreeWidget>("committee_families");
        // The volunteer and exemption fields act on the current row, so each family is selected
        // before its fields are touched.
        t->setCurrentItem(row_of(t, "m3"));
        // The department is chosen before the box is clicked, and the mark in the row then has to
        // name it.
        env.w<QComboBox>("volunteer_department")->setCurrentIndex(1);  // 校外部
        env.w<QCheckBox>("volunteer_check")->click();
        QCOMPARE(row_of(t, "m3")->text(CommitteeFrame::COL_VOLUNTEER), QStringLiteral("✋ 校外部"));
        t->setCurrentItem(row_of(t, "m4"));
        env.w<QLineEdit>("exempt_note")->setText(QStringLiteral("入院中"));
        env.w<QComboBox>("exempt_reason")->setCurrentText(QStringLiteral("病気"));
        // setChecked emits toggled but not clicked, so the screen has to react to the change of
        // state. Reason and note are filled in beforehand and must both appear in the row.
        env.w<QCheckBox>("exempt_check")->setChecked(true);
        QCOMPARE(row_of(t, "m4")->text(CommitteeFrame::COL_STATE), QStringLiteral("免除: 病気（入院中）"));

        // A fixed number makes the draw repeatable. Which families it picks is not asserted, only
        // the departments, roles and who must be absent.
        env.w<QLineEdit>("seed_entry")->setText(QStringLiteral("20260215"));
        QTest::mouseClick(env.w<QPushButton>("draw_button"), Qt::LeftButton);
        const CommitteeSelection sel = env.dm->committee().get_committee_selection(2026);
        QVERIFY(sel && !sel.confirmed());
        const SelectionContent c = sel.content();
        QCOMPARE(c.seed, std::uint64_t(20260215));
        QCOMPARE(c.volunteers.size(), size_t(1));
        QCOMPARE(c.exemptions.size(), size_t(1));
        QCOMPARE(c.exemptions[0].note, QStringLiteral("入院中"));
        // Two drawn members and one volunteer fill the 2 + 1 seats; the reserves are not counted
        // in chosen.
        QCOMPARE(c.chosen.size(), size_t(3));
        // Two drawn for 広報部 from the four families left (m5, m6, m8, m10), then the
        // volunteer in 校外部, then a reserve for each department from the other two.
        const QList<QStringList> result = rows(env.w<QTreeWidget>("committee_result"));
        // Three seats plus one reserve for each of the two departments make five rows.
        QCOMPARE(result.size(), 5);
        QCOMPARE(result[0].mid(0, 2), (QStringList{"広報部", "委員"}));
        QCOMPARE(result[0][3], QStringLiteral("抽選"));
        // Comparing the whole row also fixes the layout at four columns: department, role, family
        // and how the place was filled.
        QCOMPARE(result[2], (QStringList{"校外部", "委員", "立候補家", "立候補"}));
        QCOMPARE(result[3].mid(0, 2), (QStringList{"広報部", "補欠 1"}));
        QCOMPARE(result[4].mid(0, 2), (QStringList{"校外部", "補欠 1"}));
        // Exempt and leaving families must be missing from the reserves as well as from the seats,
        // so every row is checked.
        for (const QStringList& r : result) {
            QVERIFY2(!QStringList({"会計家", "広報家", "病気家", "七番", "卒業家"}).contains(r[2]), qPrintable(r[2]));
        }
        // The same number again gives the same result.
        QTest::mouseClick(env.w<QPushButton>("draw_button"), Qt::LeftButton);
        QCOMPARE(rows(env.w<QTreeWidget>("committee_result")), result);
        // Drawing again keeps one selection for the year and adds to its draws. Two draws are
        // recorded, so the status line counts 2 - 1 = 1 earlier one.
        QCOMPARE(env.dm->committee().get_committee_selections().size(), size_t(1));
        QCOMPARE(env.dm->committee().get_committee_selection(2026).content().draws.size(), size_t(2));
        QVERIFY(env.w<QLabel>("committee_status")->text().contains(QStringLiteral("この抽選の前の抽選：1回")));

        // The answer is queued before the click, because the question is asked and answered while
        // the click is being handled.
        env.fake.answers.push_back(true);
        QTest::mouseClick(env.w<QPushButton>("confirm_button"), Qt::LeftButton);
        QVERIFY(env.dm->committee().get_committee_selection(2026).confirmed());
        // Confirming closes the year to further draws.
        QVERIFY(!env.w<QPushButton>("draw_button")->isEnabled());
        QVERIFY(env.w<QLabel>("committee_status")->text().startsWith(QStringLiteral("✅ 確定済み")));
        // Before 2026 begins the members keep this year's departments.
        QCOMPARE(env.dm->members().get_member_by_id("m3").department_id(), QString());
    }

    void rules_section_of_the_settings_writes_what_it_shows() {
        ScreenEnv env(QStringLiteral("settings"), kDocument);
        env.open();
        // The seat boxes share one object name, so they are told apart by position; the accessible
        // name of the first one shows that the order follows the departments.
        QList<QSpinBox*> seats = env.frame()->findChildren<QSpinBox*>(QStringLiteral("rules_seats"));
        QCOMPARE(seats.size(), 2);
        QCOMPARE(seats[0]->accessibleName(), QStringLiteral("広報部"));
        QCOMPARE(seats[0]->value(), 2);
        // Only the second department changes, from 1 to 4, so the save must also write the
        // untouched 2 of the first.
        seats[1]->setValue(4);
        env.w<QCheckBox>("rules_office_exemption")->setChecked(false);
        env.w<QSpinBox>("rules_recent_years")->setValue(2);
        env.w<QCheckBox>("rules_points")->setChecked(true);
        // 書記 is offered though the program's offices lack it, and exempts by default.
        QList<QCheckBox*> exempt = env.frame()->findChildren<QCheckBox*>(QStringLiteral("rules_exempt_office"));
        QStringList offices;
        // Only ticked boxes are collected, so the list below shows which offices exempt by
        // default, not every office on offer.
        for (QCheckBox* c : exempt) {
            if (c->isChecked()) offices << c->accessibleName();
        }
        QCOMPARE(offices, (QStringList{"PTA会長 免除", "PTA副会長 免除", "会計 免除", "書記 免除"}));
        // The index refers to the full list of boxes. Unticking this one removes PTA会長 from the
        // saved offices below.
        exempt[0]->setChecked(false);
        QTest::mouseClick(env.w<QPushButton>("save_rules_button"), Qt::LeftButton);

        const CommitteeRules r = env.dm->committee().get_committee_rules();
        QCOMPARE(r.seats, (std::vector<SeatCount>{{"d1", 2}, {"d2", 4}}));
        // The switch is off while the list of offices is still saved, so the two are kept
        // independently.
        QVERIFY(!r.office_exemption);
        QCOMPARE(r.exempt_offices, (QStringList{"PTA副会長", "会計", "書記"}));
        QCOMPARE(r.recent_service_years, 2);
        QVERIFY(r.points);
        // The test never touches this rule, so it shows that saving does not lose a default.
        QVERIFY(r.siblings_once);
        QCOMPARE(env.fake.messages.back().title, QStringLiteral("完了"));
    }

    void the_number_typed_in_full_width_or_with_spaces_is_read_other_characters_are_refused() {
        struct Case {
            QString typed;
            QString warning;  // "" when the draw is made
        };
        // The first two cases must both come out as 20280310: full-width digits are converted, and
        // ordinary and full-width spaces are dropped.
        const QList<Case> cases = {
            {QStringLiteral("２０２８０３１０"), QString()},
            {QStringLiteral(" 2028 0310　"), QString()},
            {QStringLiteral("12a34"), QStringLiteral("抽選番号は9桁までの数字で入力してください（全角の数字も使えます）")},
            {QString(), QStringLiteral("抽選番号を入力してください")},
        };
        // A new environment for each case keeps an earlier selection from making a refused number
        // look accepted.
        for (const Case& c : cases) {
            ScreenEnv env(QStringLiteral("committee"), kDocument);
            env.open();
            env.w<QLineEdit>("seed_entry")->setText(c.typed);
            QTest::mouseClick(env.w<QPushButton>("draw_button"), Qt::LeftButton);
            const CommitteeSelection sel = env.dm->committee().get_committee_selection(2026);
            if (c.warning.isEmpty()) {
                QVERIFY(env.fake.messages.empty());
                QVERIFY(sel);
                QCOMPARE(sel.content().seed, std::uint64_t(20280310));
                // The entry is rewritten in plain digits, so the officer sees the number that was
                // used.
                QCOMPARE(env.w<QLineEdit>("seed_entry")->text(), QStringLiteral("20280310"));
            } else {
                QCOMPARE(env.fake.messages.size(), size_t(1));
                QCOMPARE(env.fake.messages[0].title, QStringLiteral("入力エラー"));
                QCOMPARE(env.fake.messages[0].text, c.warning);
                // A refused number must leave no selection behind.
                QVERIFY(!sel);
            }
        }
    }

    void deleting_a_department_the_rules_use_asks_and_takes_its_seats() {
        ScreenEnv env(QStringLiteral("department"), kDocument);
        env.open();
        auto* list = env.w<QListWidget>("department_list");
        list->setCurrentRow(0);
        QVERIFY(list->currentItem()->text().contains(QStringLiteral("広報部")));
        env.fake.answers.push_back(true);
        QTest::mouseClick(env.w<QPushButton>("delete_button"), Qt::LeftButton);
        QCOMPARE(env.fake.messages.size(), size_t(1));
        QVERIFY2(env.fake.messages[0].text.contains(QStringLiteral("委員選出で使われています")),
                 qPrintable(env.fake.messages[0].text));
        // Only the seats of d1 go; the rule for d2 keeps its single seat.
        QCOMPARE(env.dm->committee().get_committee_rules().seats, (std::vector<SeatCount>{{"d2", 1}}));
    }

    void without_seats_the_draw_asks_for_the_rules_first() {
        ScreenEnv env(QStringLiteral("committee"),
                      R"({"members": [{"id": "m", "parent_name": "P", "children": [{"name": "c", "grade": "1年"}]}]})");
        env.open();
        QTest::mouseClick(env.w<QPushButton>("draw_button"), Qt::LeftButton);
        QCOMPARE(env.fake.messages.size(), size_t(1));
        QCOMPARE(env.fake.messages[0].kind, QStringLiteral("warning"));
        // This document has no settings, so the year is read from the spin box instead of being
        // assumed.
        QVERIFY(!env.dm->committee().get_committee_selection(env.w<QSpinBox>("committee_year")->value()));
    }
};

// Supplies main with a QApplication and runs the private slots. The moc include after it is needed
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestCommitteeFrame)
#include "tst_committee_frame.moc"
