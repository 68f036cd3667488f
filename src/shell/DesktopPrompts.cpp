/*
 * Implements the desktop prompt service with Qt's message boxes and file dialogs. Every message
 * box goes through Ask, which sets the default button, widens the box with MakeRoomForTheTitle and
 * runs it modally; the public methods map the pressed button to a bool or a TAnswer. File dialogs
 * join the filter list into one Qt filter string, and some of them let Qt pick the start folder
 * when the given one does not exist. Folders and addresses are handed to QDesktopServices, and a
 * warning is shown only when it cannot open them.
 */
#include "shell/DesktopPrompts.h"

#include "core/AppFolders.h"

#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QUrl>

void TDesktopPrompts::Beep() {
    QApplication::beep();
}

namespace {

// The desktop puts "<title> — <program>" and its buttons in the title bar: a box is made wide
// enough for them, or a short message would cut its own title.
void MakeRoomForTheTitle(QMessageBox& box) {
    // The width is measured from the text the desktop shows: the title, a dash and the
    // application's display name.
    const QString shown =
        box.windowTitle() + QStringLiteral(" — ") + QGuiApplication::applicationDisplayName();
    constexpr int kTitleButtons = 120;
    // Measured with the font Qt assigns to the QMdiSubWindowTitleBar class, plus a fixed 120
    // pixels for the title bar buttons; a title 200 pixels wide asks for 320.
    const int width =
        QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(shown) +
        kTitleButtons;
    // A spacer with zero height spanning every column in a new last row forces the minimum width
    // without adding visible height; if the layout is not a grid, nothing is added and the box
    // keeps its own width.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                      grid->rowCount(), 0, 1, grid->columnCount());
}

QMessageBox::StandardButton Ask(QMessageBox::Icon icon, QWidget* parent, const QString& title,
                                const QString& text, QMessageBox::StandardButtons buttons,
                                QMessageBox::StandardButton byDefault) {
    // Built on the stack and run with exec, so the call blocks until the box closes and the box is
    // destroyed on return.
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(byDefault);
    MakeRoomForTheTitle(box);
    // exec returns the value of the standard button that closed the box, so the cast recovers
    // which one it was.
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

} // namespace

void TDesktopPrompts::Information(QWidget* parent, const QString& text) {
    Ask(QMessageBox::Information, parent, QStringLiteral("Information"), text, QMessageBox::Ok,
        QMessageBox::Ok);
}

void TDesktopPrompts::Warning(QWidget* parent, const QString& text) {
    Ask(QMessageBox::Warning, parent, QStringLiteral("Warning"), text, QMessageBox::Ok,
        QMessageBox::Ok);
}

void TDesktopPrompts::Error(QWidget* parent, const QString& text) {
    Ask(QMessageBox::Critical, parent, QStringLiteral("Error"), text, QMessageBox::Ok,
        QMessageBox::Ok);
}

bool TDesktopPrompts::Confirm(QWidget* parent, const QString& text) {
    // Cancel is the default button, so pressing Enter without choosing does not confirm.
    return Ask(QMessageBox::Question, parent, QStringLiteral("Confirm"), text,
               QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Cancel) == QMessageBox::Ok;
}

TAnswer TDesktopPrompts::AskYesNoCancel(QWidget* parent, const QString& text) {
    // Yes is the default; any result other than Yes or No counts as Cancel.
    switch (Ask(QMessageBox::Question, parent, QStringLiteral("Confirm"), text,
                QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes: return TAnswer::Yes;
    case QMessageBox::No: return TAnswer::No;
    default: return TAnswer::Cancel;
    }
}

bool TDesktopPrompts::AskYesNo(QWidget* parent, const QString& text) {
    // Only Yes gives true; No or any other way of closing the box gives false.
    return Ask(QMessageBox::Question, parent, QStringLiteral("Confirm"), text,
               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes) == QMessageBox::Yes;
}

QString TDesktopPrompts::OpenFile(QWidget* parent, const QString& title, const QString& startFolder,
                                  const QStringList& filters) {
    // A start folder that does not exist becomes an empty string, so Qt picks its own start;
    // OpenPicture and ChooseFolder do the same, while SaveFile and OpenFiles pass theirs
    // unchecked.
    const QString start = QDir(startFolder).exists() ? startFolder : QString();
    // Entries are joined with ";;", Qt's separator between filters: {"Videos (*.mp4)", "All (*)"}
    // becomes "Videos (*.mp4);;All (*)". An empty string comes back when the dialog is cancelled.
    return QFileDialog::getOpenFileName(parent, title, start, filters.join(QStringLiteral(";;")));
}

QString TDesktopPrompts::SaveFile(QWidget* parent, const QString& title, const QString& startPath,
                                  const QStringList& filters) {
    return QFileDialog::getSaveFileName(parent, title, startPath,
                                        filters.join(QStringLiteral(";;")));
}

QStringList TDesktopPrompts::OpenFiles(QWidget* parent, const QString& startFolder,
                                       const QStringList& filters) {
    // DontResolveSymlinks returns links as chosen rather than their targets; the list is empty
    // when the dialog is cancelled.
    return QFileDialog::getOpenFileNames(parent, QStringLiteral("Add Files"), startFolder,
                                         filters.join(QStringLiteral(";;")), nullptr,
                                         QFileDialog::DontResolveSymlinks);
}

QString TDesktopPrompts::OpenPicture(QWidget* parent, const QString& startFolder,
                                     const QStringList& filters) {
    const QString start = QDir(startFolder).exists() ? startFolder : QString();
    return QFileDialog::getOpenFileName(parent, QStringLiteral("Open Picture"), start,
                                        filters.join(QStringLiteral(";;")));
}

bool TDesktopPrompts::ChooseFont(QWidget* parent, QFont& font, QColor& color) {
    QFontDialog dialog(font, parent);
    dialog.setOption(QFontDialog::DontUseNativeDialog); // it gets a colour button of its own
    // The colour is edited in a copy, so a colour picked before Cancel on the font dialog leaves
    // the caller's colour as it was.
    QColor chosen = color;
    // The button box is looked up among the dialog's children; if none is found, the dialog runs
    // without a colour button and OK returns the colour unchanged.
    if (auto* buttons = dialog.findChild<QDialogButtonBox*>()) {
        QPushButton* colour =
            buttons->addButton(QStringLiteral("Colour..."), QDialogButtonBox::ActionRole);
        // The lambda holds the dialog and the copy by reference; both outlive it because the
        // connection is tied to the dialog, which lives until this function returns.
        QObject::connect(colour, &QPushButton::clicked, &dialog, [&dialog, &chosen] {
            const QColor picked =
                QColorDialog::getColor(chosen, &dialog, QStringLiteral("Text Colour"));
            // An invalid colour means the colour dialog was cancelled, so the earlier choice
            // stays.
            if (picked.isValid())
                chosen = picked;
        });
    }
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Both outputs are written only on Accept; a false return leaves font and colour untouched.
    font = dialog.selectedFont();
    color = chosen;
    return true;
}

QString TDesktopPrompts::ChooseFolder(QWidget* parent, const QString& title,
                                      const QString& startFolder) {
    const QString start = QDir(startFolder).exists() ? startFolder : QString();
    const QString folder = QFileDialog::getExistingDirectory(parent, title, start);
    // A cancelled dialog gives an empty string, returned as is; a chosen folder gets a trailing
    // slash.
    return folder.isEmpty() ? QString() : WithTrailingSlash(folder);
}

namespace {

// The desktop has no program for it: say so, with the place to copy (the text is selectable).
void TellNotOpened(const QString& what, const QString& place) {
    // Parented to the active window, since OpenFolder and OpenAddress take no parent.
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"),
                    QStringLiteral("This desktop has no program that opens %1.").arg(what),
                    QMessageBox::Ok, QApplication::activeWindow());
    box.setInformativeText(place);
    // Selectable so the path or address in the informative text can be copied.
    box.setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    MakeRoomForTheTitle(box);
    box.exec();
}

} // namespace

void TDesktopPrompts::OpenFolder(const QString& folder) {
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder)))
        TellNotOpened(QStringLiteral("folders"), QDir::toNativeSeparators(folder));
}

void TDesktopPrompts::OpenAddress(const QString& address) {
    // fromUserInput turns text without a scheme into a URL; the warning shows the text as it was
    // given.
    if (!QDesktopServices::openUrl(QUrl::fromUserInput(address)))
        TellNotOpened(QStringLiteral("web pages"), address);
}
