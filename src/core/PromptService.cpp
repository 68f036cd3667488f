/*
 * Prompts returns whichever service Current points to. By default that is a headless one, which
 * writes each message with its caption to standard error and gives the answer a cancelled dialog
 * would. TPromptOverride swaps that pointer for its lifetime and restores the one it found, so
 * overrides nest when they end in reverse order.
 */
#include "core/PromptService.h"

#include <cstdio>

namespace {

// What a program without windows answers: nobody is there to ask.
class THeadlessPrompts : public IPromptService {
public:
    void Beep() override {}
    void Information(QWidget*, const QString& text) override { Print("Information", text); }
    void Warning(QWidget*, const QString& text) override { Print("Warning", text); }
    void Error(QWidget*, const QString& text) override { Print("Error", text); }
    bool Confirm(QWidget*, const QString& text) override {
        Print("Confirm", text);
        // Every question ends as if the user cancelled: false here and in AskYesNo, Cancel for
        // AskYesNoCancel; every picker returns empty.
        return false;
    }
    TAnswer AskYesNoCancel(QWidget*, const QString& text) override {
        Print("Question", text);
        return TAnswer::Cancel;
    }
    bool AskYesNo(QWidget*, const QString& text) override {
        Print("Question", text);
        return false;
    }
    QStringList OpenFiles(QWidget*, const QString&, const QStringList&) override { return {}; }
    QString OpenFile(QWidget*, const QString&, const QString&, const QStringList&) override {
        return {};
    }
    QString SaveFile(QWidget*, const QString&, const QString&, const QStringList&) override {
        return {};
    }
    QString OpenPicture(QWidget*, const QString&, const QStringList&) override { return {}; }
    bool ChooseFont(QWidget*, QFont&, QColor&) override { return false; }
    QString ChooseFolder(QWidget*, const QString&, const QString&) override { return {}; }
    void OpenFolder(const QString&) override {}
    void OpenAddress(const QString&) override {}

private:
    static void Print(const char* caption, const QString& text) {
        std::fprintf(stderr, "%s: %s\n", caption, text.toLocal8Bit().constData());
    }
};

// Function-local statics exist from the first call on, and the reference lets TPromptOverride
// assign the pointer itself.
IPromptService*& Current() {
    static THeadlessPrompts headless;
    static IPromptService* current = &headless;
    return current;
}

} // namespace

IPromptService& Prompts() {
    return *Current();
}

TPromptOverride::TPromptOverride(IPromptService& service) : FPrevious(Current()) {
    Current() = &service;
}

TPromptOverride::~TPromptOverride() {
    // Restores the service found at construction, which may be another override rather than the
    // headless one.
    Current() = FPrevious;
}
