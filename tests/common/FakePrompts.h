#pragma once

// A prompt service that answers instead of a user and records what it was asked.

#include "core/PromptService.h"

#include <QStringList>

#include <functional>
#include <optional>

class TFakePrompts : public IPromptService {
public:
    // FOverride is declared after every public field, so when it receives *this the recorded calls
    // and canned answers are already constructed.
    TFakePrompts() : FOverride(*this) {}

    void Beep() override { Record(QStringLiteral("Beep")); }
    void Information(QWidget*, const QString& text) override {
        Record(QStringLiteral("Information: ") + text);
    }
    void Warning(QWidget*, const QString& text) override {
        Record(QStringLiteral("Warning: ") + text);
    }
    void Error(QWidget*, const QString& text) override { Record(QStringLiteral("Error: ") + text); }
    bool Confirm(QWidget*, const QString& text) override {
        Record(QStringLiteral("Confirm: ") + text);
        return ConfirmAnswer;
    }
    TAnswer AskYesNoCancel(QWidget*, const QString& text) override {
        Record(QStringLiteral("YesNoCancel: ") + text);
        return YesNoCancelAnswer;
    }
    bool AskYesNo(QWidget*, const QString& text) override {
        Record(QStringLiteral("YesNo: ") + text);
        return YesNoAnswer;
    }
    QString OpenFile(QWidget*, const QString& title, const QString& startFolder,
                     const QStringList&) override {
        // Giving both strings to one arg call fills %1 and %2 in a single pass, so a '%' inside
        // the title is never substituted again.
        Record(QStringLiteral("OpenFile: %1 at %2").arg(title, startFolder));
        return FileToOpen;
    }
    QString SaveFile(QWidget*, const QString& title, const QString& startPath,
                     const QStringList&) override {
        Record(QStringLiteral("SaveFile: %1 at %2").arg(title, startPath));
        return FileToSave;
    }
    QStringList OpenFiles(QWidget*, const QString& startFolder, const QStringList&) override {
        Record(QStringLiteral("OpenFiles: ") + startFolder);
        return FilesToOpen;
    }
    QString OpenPicture(QWidget*, const QString& startFolder, const QStringList&) override {
        Record(QStringLiteral("OpenPicture: ") + startFolder);
        return PictureToOpen;
    }
    bool ChooseFont(QWidget*, QFont& font, QColor& color) override {
        // The family recorded is that of the font passed in, not of the one chosen.
        Record(QStringLiteral("ChooseFont: ") + font.family());
        // With no FontToChoose this acts as a cancelled dialog: it returns false and leaves both
        // font and color as they were.
        if (!FontToChoose)
            return false;
        font = *FontToChoose;
        color = ColorToChoose;
        return true;
    }
    QString ChooseFolder(QWidget*, const QString& title, const QString& startFolder) override {
        Record(QStringLiteral("ChooseFolder: %1 at %2").arg(title, startFolder));
        return FolderToChoose;
    }
    void OpenFolder(const QString& folder) override {
        Record(QStringLiteral("OpenFolder: ") + folder);
    }
    void OpenAddress(const QString& address) override {
        Record(QStringLiteral("OpenAddress: ") + address);
    }

    // Called with each question or message as it is asked, before it is answered.
    std::function<void(const QString&)> OnCall;
    // One line per prompt, in the order asked, such as "Confirm: Delete?" or "OpenFile: Open at
    // /home".
    QStringList Calls;
    QStringList FilesToOpen;
    QString FileToOpen;
    QString FileToSave;
    // Defaults: AskYesNo answers no, Confirm answers yes and AskYesNoCancel cancels, unless the
    // test changes them.
    bool YesNoAnswer = false;
    QString FolderToChoose;
    QString PictureToOpen;
    std::optional<QFont> FontToChoose; // none: the font dialog is cancelled
    // Used only when FontToChoose is set.
    QColor ColorToChoose = Qt::white;
    bool ConfirmAnswer = true;
    TAnswer YesNoCancelAnswer = TAnswer::Cancel;

private:
    // Appends before calling OnCall, so OnCall already sees this call at the end of Calls.
    void Record(const QString& call) {
        Calls << call;
        if (OnCall)
            OnCall(call);
    }

    TPromptOverride FOverride;
};
