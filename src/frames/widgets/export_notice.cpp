/*
 * Shows the notice about unencrypted exports when the store says it is due.
 */
#include "frames/widgets/export_notice.h"

#include "output/output_result.h"
#include "platform/desktop.h"
#include "store/data_manager.h"

namespace kestrova {

void tell_export_notice(QWidget* parent, DataManager& dm) {
    if (!dm.take_export_notice()) return;
    platform::show_info(parent, QStringLiteral("お知らせ"),
                        QStringLiteral("記録は暗号化されていますが、\n出力したPDF・CSV・印刷用ページは\n"
                                       "暗号化されません。\n"
                                       "保存した場所や人に渡すときの扱いに\nご注意ください。"));
}

void tell_export_notice(QWidget* parent, DataManager& dm, const OutputResult& result) {
    // The result is checked first, so a failed export never reaches take_export_notice() and the
    // notice is not asked for.
    if (result.ok()) tell_export_notice(parent, dm);
}

}  // namespace kestrova
