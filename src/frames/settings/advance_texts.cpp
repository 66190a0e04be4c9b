#include "frames/settings/advance_texts.h"

#include "store/data_manager.h"

namespace kestrova {

namespace {
constexpr int kNamesShown = 5;
}

QString advance_confirmation_text(int active_count, const AdvancePreview& preview) {
    QString text = QStringLiteral("【年度更新の確認】\n\n");
    text += QStringLiteral("現在の在籍会員数: %1名\n\n").arg(active_count);
    const auto& leaving = preview.last_year;
    if (!leaving.empty()) {
        text += QStringLiteral("🎓 退会予定（末子が6年）: %1名\n").arg(leaving.size());
        for (size_t i = 0; i < leaving.size() && i < size_t(kNamesShown); ++i) {
            text += QStringLiteral("  ・%1（%2）\n")
                        .arg(leaving[i].parent_name(), DataManager::get_children_display(leaving[i]));
        }
        if (leaving.size() > size_t(kNamesShown))
            text += QStringLiteral("  …他%1名\n").arg(leaving.size() - size_t(kNamesShown));
        text += QLatin1Char('\n');
    }
    if (!preview.graduating.empty())
        text += QStringLiteral("⚠️ 来年度退会予定（末子が5年→6年）: %1名\n\n").arg(preview.graduating.size());
    text += QStringLiteral("年度更新を実行しますか？\n（この操作は元に戻せません）");
    return text;
}

QString advance_completion_text(int advanced_count, const QStringList& retired_names) {
    QString text = QStringLiteral("✅ 年度更新が完了しました\n\n");
    text += QStringLiteral("継続会員: %1名\n").arg(advanced_count);
    text += QStringLiteral("退会処理: %1名\n\n").arg(retired_names.size());
    if (!retired_names.isEmpty()) {
        text += QStringLiteral("退会した会員:\n");
        for (const QString& name : retired_names) text += QStringLiteral("  ・%1\n").arg(name);
    }
    return text;
}

}  // namespace kestrova
