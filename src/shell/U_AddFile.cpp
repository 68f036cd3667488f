/*
 * Shows a small fixed-size progress dialog that adds a list of files one at a time through the
 * callback it was given. FirstShow clears the failure list and starts a 1 ms timer. The timer's
 * handler shows each file's name, calls FAdd, records any failure, moves the bar on, pauses so the
 * window repaints, and finally accepts the dialog.
 */
#include "shell/U_AddFile.h"

#include "core/U_TreelistFormat.h"

#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

TAddFilefrm::TAddFilefrm(QWidget* parent, const QStringList& files, TAddFile add)
    : TSkinnedDialog(parent, QStringLiteral("Loading Progress"), FrameSet, false), FFiles(files),
      FAdd(std::move(add)) {
    setObjectName(QStringLiteral("AddFilefrm"));
    setFixedSize(356, 139);
    auto* layout = new QVBoxLayout(Content());
    layout->setContentsMargins(16, 12, 16, 14);
    layout->setSpacing(8);
    auto* caption = new QLabel(QStringLiteral("Adding Files:"), Content());
    lblFileName = new QLabel(Content());
    lblFileName->setObjectName(QStringLiteral("lblFileName"));
    lblFileName->setMinimumWidth(300);
    prgTotal = new QProgressBar(Content());
    prgTotal->setObjectName(QStringLiteral("prgTotal"));
    prgTotal->setRange(0, 100);
    prgTotal->setValue(0);
    prgTotal->setTextVisible(true);
    layout->addWidget(caption);
    layout->addWidget(lblFileName);
    layout->addWidget(prgTotal);
    layout->addStretch(1);

    tmrOpenFile = new QTimer(this);
    tmrOpenFile->setObjectName(QStringLiteral("tmrOpenFile"));
    tmrOpenFile->setInterval(1);
    connect(tmrOpenFile, &QTimer::timeout, this, &TAddFilefrm::tmrOpenFileTimer);
}

void TAddFilefrm::FirstShow() {
    FFailed.clear();
    tmrOpenFile->start();
}

void TAddFilefrm::tmrOpenFileTimer() {
    // Stopped first so the loop runs only once, because the nested event loop below would
    // otherwise let this timer fire again.
    tmrOpenFile->stop();
    for (int i = 0; i < FFiles.size(); ++i) {
        const QString name = QFileInfo(FFiles[i]).fileName();
        lblFileName->setText(FitLabelText(lblFileName->fontMetrics(), lblFileName->width(), name));
        QString reason;
        if (!FAdd(FFiles[i], &reason))
            FFailed << (reason.isEmpty() ? name : name + QStringLiteral(": ") + reason);
        // Percent done by integer division: with 3 files the bar reads 33, 66, then 100.
        prgTotal->setValue((i + 1) * 100 / int(FFiles.size()));
        // The window is painted between files.
        QEventLoop pause;
        QTimer::singleShot(kPauseMilliseconds, &pause, &QEventLoop::quit);
        // User input is left out, so no clicks are handled while files are still being added.
        pause.exec(QEventLoop::ExcludeUserInputEvents);
    }
    accept();
}
