#pragma once

#include <QStringList>

// `reelcaster-cli profiles`: the profiles of Format.dat, each with its number (what --profile
// takes, as its name does) and its settings. 0, or 1 when the file cannot be read, 2 for a
// usage error.
int RunProfilesCommand(const QStringList& arguments);
