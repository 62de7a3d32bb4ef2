#pragma once

#include "desktoplang.h"

#include <QByteArrayView>

#include <array>

// The table files built into the library (generated from tables/*.tsv): the
// UTF-8 bytes of each language's file in case order of DesktopLang.
namespace TextTableData {

std::array<QByteArrayView, DesktopLang::count> files();

} // namespace TextTableData
