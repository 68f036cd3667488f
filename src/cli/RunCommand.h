#pragma once

#include <QStringList>

// `reelcaster-cli run [OPTIONS] FILE.json`: converts a job list saved by the application (its
// checked rows, with their names and settings) exactly as its Start would. 0 when every item
// converted, 1 when any failed or could not be loaded, 2 for a usage error, 130 when
// interrupted.
int RunRunCommand(const QStringList& arguments);
