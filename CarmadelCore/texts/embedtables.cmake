# Writes the text tables into a C++ source as byte arrays, one per interface
# language, so every executable that links CarmadelCore carries them.
# Inputs: TABLES_DIR, LANGUAGES (raw values in case order, separated by "|"),
# DOWNLOAD_PAGE_URL, OUTPUT.
# "@CARMADEL_DOWNLOAD_PAGE_URL@" in a text becomes the configured download page.
string(REPLACE "|" ";" languages "${LANGUAGES}")
set(arrays "")
set(views "")
foreach(language IN LISTS languages)
    string(MAKE_C_IDENTIFIER "table_${language}" name)
    file(READ "${TABLES_DIR}/${language}.tsv" text)
    string(REPLACE "@CARMADEL_DOWNLOAD_PAGE_URL@" "${DOWNLOAD_PAGE_URL}" text "${text}")
    string(HEX "${text}" hex)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    # One source line per table line.
    string(REPLACE "0x0a," "0x0a,\n    " bytes "${bytes}")
    string(APPEND arrays "constexpr unsigned char ${name}[] = {\n    ${bytes}};\n")
    string(APPEND views "    QByteArrayView(${name}, sizeof ${name}),\n")
endforeach()

file(WRITE "${OUTPUT}.new" "// Generated from the text tables; do not edit.
#include \"texts/texttabledata.h\"

namespace {
${arrays}} // namespace

std::array<QByteArrayView, DesktopLang::count> TextTableData::files()
{
    return {
${views}    };
}
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
