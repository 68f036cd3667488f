#include "shell/AppTheme.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionSpinBox>

namespace {

// Fusion, with the arrows of a disabled spin box drawn alike: disabled, neither arrow steps, and
// one drawn dimmer than the other (at a limit) read as "only the up arrow".
class TAppStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override {
        if (control == CC_SpinBox && !(option->state & State_Enabled)) {
            if (const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option)) {
                QStyleOptionSpinBox alike = *spin;
                alike.stepEnabled =
                    QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
                QProxyStyle::drawComplexControl(control, &alike, painter, widget);
                return;
            }
        }
        QProxyStyle::drawComplexControl(control, option, painter, widget);
    }
};

} // namespace

void ApplyAppTheme(QApplication& app) {
    // The application owns the style it is given.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(new TAppStyle(fusion));
    QPalette palette;
    const QColor window(0x2b, 0x30, 0x3a);
    const QColor base(0x1f, 0x23, 0x2a);
    const QColor text(0xe6, 0xe9, 0xef);
    const QColor dimmed(0x6d, 0x74, 0x82);
    const QColor accent(0x20, 0x8a, 0xde);
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, text);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, window);
    palette.setColor(QPalette::ToolTipBase, QColor(0x15, 0x18, 0x1d));
    palette.setColor(QPalette::ToolTipText, text);
    palette.setColor(QPalette::PlaceholderText, dimmed);
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Button, QColor(0x35, 0x3b, 0x46));
    palette.setColor(QPalette::ButtonText, text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, accent);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, QColor(0x4a, 0xa9, 0xf2));
    palette.setColor(QPalette::Light, QColor(0x45, 0x4c, 0x59));
    palette.setColor(QPalette::Midlight, QColor(0x3a, 0x40, 0x4c));
    palette.setColor(QPalette::Mid, QColor(0x25, 0x2a, 0x33));
    palette.setColor(QPalette::Dark, QColor(0x15, 0x18, 0x1d));
    palette.setColor(QPalette::Shadow, Qt::black);
    for (QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText, QPalette::HighlightedText})
        palette.setColor(QPalette::Disabled, role, dimmed);
    palette.setColor(QPalette::Disabled, QPalette::Highlight, QColor(0x3a, 0x40, 0x4c));
    // Disabled buttons (spin box arrows among them) go flat and dark, so their dimmed arrows
    // and captions still read against them.
    palette.setColor(QPalette::Disabled, QPalette::Button, QColor(0x2a, 0x2f, 0x38));
    app.setPalette(palette);
}

QString StyleSheet(const QString& resource) {
    QFile file(resource);
    // A resource compiled into the program: it cannot be missing.
    Q_ASSERT(file.exists());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
