#include "frames/widgets/ui_helpers.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <vector>

#include "frames/theme.h"
#include "platform/desktop.h"

namespace kestrova {

QFont FontSpec::font() const {
    QStringList fams{QString::fromUtf8(family)};
    for (const QString& f : theme::families())
        if (!fams.contains(f)) fams << f;
    QFont f;
    f.setFamilies(fams);
    f.setPixelSize(pixel_size);
    f.setBold(bold);
    return f;
}

namespace {

const char* const kMenuName = "textContextMenu";

// Opens the field's menu at the pointer on a press of the right button on any of
// the widgets it watches, in place of Qt's own menu; the menu key opens it too.
class MenuOpener : public QObject {
public:
    MenuOpener(QMenu* menu, QObject* parent) : QObject(parent), menu_(menu) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::MouseButtonPress) {
            auto* me = static_cast<QMouseEvent*>(e);
            if (me->button() != Qt::RightButton) return false;
            // Swallowing the press keeps the field's selection and insertion point.
            show(me->globalPosition().toPoint());
            return true;
        }
        if (e->type() == QEvent::ContextMenu) {
            // A right click was handled at its press; the keyboard's menu key is not.
            auto* ce = static_cast<QContextMenuEvent*>(e);
            if (ce->reason() != QContextMenuEvent::Mouse) show(ce->globalPos());
            return true;
        }
        return false;
    }

private:
    // popup(), not exec(): Qt releases the menu's grab itself however the menu
    // closes, and no nested event loop is started.
    void show(const QPoint& global) { menu_->popup(global); }

    QMenu* menu_;
};

// The inner multi-line text widget of a field: the field itself or a direct child.
QAbstractScrollArea* inner_text_box(QWidget* w) {
    if (qobject_cast<QTextEdit*>(w) || qobject_cast<QPlainTextEdit*>(w)) return static_cast<QAbstractScrollArea*>(w);
    if (auto* t = w->findChild<QTextEdit*>(QString(), Qt::FindDirectChildrenOnly)) return t;
    if (auto* t = w->findChild<QPlainTextEdit*>(QString(), Qt::FindDirectChildrenOnly)) return t;
    return nullptr;
}

// The inner single-line entry: the field itself or a direct child (editable combo, spin box).
QLineEdit* inner_line_edit(QWidget* w) {
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e;
    return w->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
}

}  // namespace

QLineEdit* text_entry(QWidget* parent, const QString& object_name, const QString& placeholder) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(object_name);
    e->setPlaceholderText(placeholder);
    attach_text_context_menu(e);
    return e;
}

QMenu* text_context_menu(QWidget* widget) {
    return widget ? widget->findChild<QMenu*>(QString::fromLatin1(kMenuName), Qt::FindDirectChildrenOnly) : nullptr;
}

void attach_text_context_menu(QWidget* widget) {
    if (!widget) return;
    QAbstractScrollArea* box = inner_text_box(widget);
    QLineEdit* line = inner_line_edit(widget);
    // Set the font on the inner widgets, so that text composed through the input
    // method is drawn in the same face and size as committed text.
    if (box) box->setFont(JP_FONT.font());
    if (line) line->setFont(JP_FONT.font());
    if (text_context_menu(widget)) return;  // attached before: one menu per field

    // The editing slots belong to the inner widget that holds the text.
    QWidget* target = box ? static_cast<QWidget*>(box) : line ? static_cast<QWidget*>(line) : widget;

    auto* menu = new QMenu(widget);
    menu->setObjectName(QString::fromLatin1(kMenuName));
    menu->setTearOffEnabled(false);
    menu->setFont(theme::font(13));
    auto add = [&](const QString& label, const char* name, const char* slot) {
        QAction* a = menu->addAction(label);
        a->setObjectName(QString::fromLatin1(name));
        const QByteArray signature = QByteArray(slot) + "()";
        QObject::connect(a, &QAction::triggered, target, [target, slot, signature] {
            // The field's own operation, exactly as its keyboard shortcut runs it
            // (QLineEdit in password mode, for one, never copies its text).
            if (target->metaObject()->indexOfMethod(signature.constData()) >= 0)
                QMetaObject::invokeMethod(target, slot);
        });
    };
    add(QStringLiteral("✂️ 切り取り"), "menuCut", "cut");
    add(QStringLiteral("📋 コピー"), "menuCopy", "copy");
    add(QStringLiteral("📌 貼り付け"), "menuPaste", "paste");
    menu->addSeparator();
    add(QStringLiteral("🔲 全選択"), "menuSelectAll", "selectAll");

    auto* opener = new MenuOpener(menu, menu);
    widget->installEventFilter(opener);
    if (box) {
        box->installEventFilter(opener);
        box->viewport()->installEventFilter(opener);
    }
    if (line) line->installEventFilter(opener);
}

QImage render_with_popups(QWidget* widget) {
    if (!widget) return {};
    widget->ensurePolished();
    if (QLayout* l = widget->layout()) l->activate();
    if (!widget->isVisible() && widget->size().isEmpty()) widget->adjustSize();
    const QImage base = widget->grab().toImage();
    if (!widget->isVisible()) return base;

    // Open popups are windows of their own: draw each where it stands on the screen.
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    QRect area(QPoint(0, 0), base.size() / base.devicePixelRatio());
    std::vector<std::pair<QPoint, QImage>> popups;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top == widget || !top->isVisible() || top->windowType() != Qt::Popup) continue;
        const QPoint at = top->mapToGlobal(QPoint(0, 0)) - origin;
        popups.emplace_back(at, top->grab().toImage());
        area |= QRect(at, top->size());
    }
    if (popups.empty()) return base;

    QImage out(area.size() * base.devicePixelRatio(), QImage::Format_ARGB32_Premultiplied);
    out.setDevicePixelRatio(base.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.drawImage(-area.topLeft(), base);
    for (const auto& [at, img] : popups) p.drawImage(at - area.topLeft(), img);
    return out;
}

bool save_widget_png(QWidget* widget, const QString& path) {
    const QImage shot = render_with_popups(widget);
    return !shot.isNull() && shot.save(path, "PNG");
}

bool confirm_discard(QWidget* parent) {
    return platform::ask_yes_no(parent, QStringLiteral("確認"), QStringLiteral("入力内容を破棄しますか？"));
}

}  // namespace kestrova
