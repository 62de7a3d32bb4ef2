/*
 * Chooses the interface language and supplies its codes and names from constant tables. A stored
 * choice wins if it names a known language; otherwise the preferred language tags are tried, then
 * regions, then English. The stored choice and the system's answers come through a replaceable
 * Environment, shared under a mutex, whose absent functions are filled in before use. The tables
 * are read by DesktopLang::index(), so their order is part of the contract.
 */
#include "desktoplang.h"

#include <QHash>
#include <QMutex>
#include <QMutexLocker>

#include <memory>

namespace {

struct LangInfo
{
    // The form in which a choice is stored and read back, also used for hashing.
    const char *rawValue;
    const char *acceptLanguage;
    const char *locale;
};

// Row order must match DesktopLang::index(); a misplaced row would give a language another one's
// codes. The names table below follows the same order in both its rows and its columns.
constexpr std::array<LangInfo, DesktopLang::count> infos{{
    {"vi", "vi", "vi_VN"},
    {"en", "en", "en_US"},
    {"zh", "zh-Hans", "zh_Hans_CN"},
    {"es", "es", "es_ES"},
    {"pt-BR", "pt-BR", "pt_BR"},
    {"fr", "fr", "fr_FR"},
    {"ko", "ko", "ko_KR"},
    {"id", "id", "id_ID"},
    {"zh-Hant", "zh-Hant", "zh_Hant_TW"},
    {"pl", "pl", "pl_PL"},
}};

// Row: the language the names are written in; column: the language named.
// The diagonal holds each language's own name.
constexpr std::array<std::array<const char *, DesktopLang::count>, DesktopLang::count> names{{
    {"Tiếng Việt", "Tiếng Anh", "Tiếng Trung (Giản thể)", "Tiếng Tây Ban Nha", "Tiếng Bồ Đào Nha (Brazil)",
     "Tiếng Pháp", "Tiếng Hàn", "Tiếng Indonesia", "Tiếng Trung (Phồn thể)", "Tiếng Ba Lan"},
    {"Vietnamese", "English", "Chinese (Simplified)", "Spanish", "Portuguese (Brazil)", "French", "Korean",
     "Indonesian", "Chinese (Traditional)", "Polish"},
    {"越南语", "英语", "简体中文", "西班牙语", "葡萄牙语（巴西）", "法语", "韩语", "印度尼西亚语", "繁体中文",
     "波兰语"},
    {"Vietnamita", "Inglés", "Chino (simplificado)", "Español", "Portugués (Brasil)", "Francés", "Coreano", "Indonesio",
     "Chino (tradicional)", "Polaco"},
    {"Vietnamita", "Inglês", "Chinês (simplificado)", "Espanhol", "Português (Brasil)", "Francês", "Coreano",
     "Indonésio", "Chinês (tradicional)", "Polonês"},
    {"Vietnamien", "Anglais", "Chinois (simplifié)", "Espagnol", "Portugais (Brésil)", "Français", "Coréen",
     "Indonésien", "Chinois (traditionnel)", "Polonais"},
    {"베트남어", "영어", "중국어(간체)", "스페인어", "포르투갈어(브라질)", "프랑스어", "한국어", "인도네시아어",
     "중국어(번체)", "폴란드어"},
    {"Bahasa Vietnam", "Bahasa Inggris", "Bahasa Tionghoa (Sederhana)", "Bahasa Spanyol", "Bahasa Portugis (Brasil)",
     "Bahasa Prancis", "Bahasa Korea", "Bahasa Indonesia", "Bahasa Tionghoa (Tradisional)", "Bahasa Polandia"},
    {"越南文", "英文", "簡體中文", "西班牙文", "葡萄牙文（巴西）", "法文", "韓文", "印尼文", "繁體中文", "波蘭文"},
    {"Wietnamski", "Angielski", "Chiński (uproszczony)", "Hiszpański", "Portugalski (Brazylia)", "Francuski",
     "Koreański", "Indonezyjski", "Chiński (tradycyjny)", "Polski"},
}};

struct RegionGroup
{
    DesktopLang::Value lang;
    // Upper-case region codes separated by single spaces; fromRegion converts its argument to
    // upper case to match.
    const char *codes;
};

// Keep each code in one group only: the table is filled by insert, so a code listed twice would
// silently take the later group's language.
constexpr RegionGroup regionGroups[]{
    {DesktopLang::vi, "VN"},
    {DesktopLang::en, "US GB AU NZ IE CA IN PH SG MY ZA NG KE"},
    {DesktopLang::zh, "CN"},
    {DesktopLang::zhHant, "TW HK MO"},
    {DesktopLang::es, "ES MX AR CO CL PE VE EC GT CU BO DO HN PY SV NI CR PA UY PR"},
    {DesktopLang::ptBR, "BR PT AO MZ"},
    {DesktopLang::fr, "FR BE LU MC SN CI CM"},
    {DesktopLang::ko, "KR"},
    {DesktopLang::id, "ID"},
    {DesktopLang::pl, "PL"},
};

const QHash<QString, DesktopLang> &regionLanguages()
{
    // Built once, on first use; C++ makes the initialisation of a local static thread-safe.
    static const QHash<QString, DesktopLang> table = [] {
        QHash<QString, DesktopLang> built;
        for (const RegionGroup &group : regionGroups) {
            for (const QString &code : QString::fromLatin1(group.codes).split(QLatin1Char(' ')))
                built.insert(code, group.lang);
        }
        return built;
    }();
    return table;
}

// "zh_Hant-TW" -> ["zh", "Hant", "TW"]
QStringList subtags(QStringView tag)
{
    // Empty parts are skipped, so an empty tag gives an empty list and callers must check before
    // taking the first part.
    return tag.toString().replace(QLatin1Char('_'), QLatin1Char('-')).split(QLatin1Char('-'), Qt::SkipEmptyParts);
}

// The first subtag after the language that is exactly two characters long.
std::optional<QString> regionSubtag(const QString &tag)
{
    const QStringList parts = subtags(tag);
    // Starts at 1 because the language itself is often two letters long. "zh-Hant-TW" gives "TW",
    // while "es-419" gives nothing.
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (parts[i].size() == 2)
            return parts[i];
    }
    return std::nullopt;
}

QStringList systemPreferredLanguages()
{
    return QLocale::system().uiLanguages();
}

std::optional<QString> systemRegion()
{
    const QLocale::Territory territory = QLocale::system().territory();
    if (territory == QLocale::AnyTerritory)
        return std::nullopt;
    return QLocale::territoryToCode(territory);
}

// Empty functions stand for: nothing stored, or the system locale's value.
DesktopLang::Environment completed(DesktopLang::Environment environment)
{
    // Calling an empty std::function throws, so each gap is filled here and callers need no
    // checks.
    if (!environment.storedChoice)
        environment.storedChoice = [] { return std::optional<QString>(); };
    if (!environment.storeChoice)
        environment.storeChoice = [](const std::optional<QString> &) {};
    if (!environment.preferredLanguages)
        environment.preferredLanguages = systemPreferredLanguages;
    if (!environment.region)
        environment.region = systemRegion;
    return environment;
}

// Guards the pointer below, not the Environment it points to, which is const once installed.
QMutex environmentMutex;
std::shared_ptr<const DesktopLang::Environment> installedEnvironment;

std::shared_ptr<const DesktopLang::Environment> environment()
{
    static const auto fallback = std::make_shared<const DesktopLang::Environment>(completed({}));
    QMutexLocker lock(&environmentMutex);
    // Returns a shared copy, so the caller runs the environment's functions without holding the
    // lock, and they stay alive even if another environment is installed meanwhile.
    return installedEnvironment ? installedEnvironment : fallback;
}

} // namespace

std::optional<DesktopLang> DesktopLang::fromRawValue(QStringView rawValue)
{
    for (const DesktopLang lang : allCases) {
        // The comparison is exact, case included: "pt-BR" matches and "pt-br" does not.
        if (rawValue == QLatin1StringView(infos[lang.index()].rawValue))
            return lang;
    }
    return std::nullopt;
}

QString DesktopLang::rawValue() const
{
    return QString::fromLatin1(infos[index()].rawValue);
}

QString DesktopLang::acceptLanguage() const
{
    return QString::fromLatin1(infos[index()].acceptLanguage);
}

QLocale DesktopLang::locale() const
{
    return QLocale(QString::fromLatin1(infos[index()].locale));
}

QString DesktopLang::nativeName() const
{
    return displayName(*this);
}

QString DesktopLang::displayName(DesktopLang in) const
{
    // The row is the language to write in, the column the language named: vi.displayName(en) reads
    // row 1, column 0, "Vietnamese".
    return QString::fromUtf8(names[in.index()][index()]);
}

QString DesktopLang::choice()
{
    // Nothing stored reads as systemChoice, and setChoice turns systemChoice back into nothing
    // stored, so the two round-trip.
    return environment()->storedChoice().value_or(QString(systemChoice));
}

void DesktopLang::setChoice(const QString &choice)
{
    environment()->storeChoice(choice == systemChoice ? std::nullopt : std::optional<QString>(choice));
}

DesktopLang DesktopLang::current()
{
    // Held once so that all three answers come from the same environment, even if it is replaced
    // during the call.
    const auto source = environment();
    return resolve(source->storedChoice(), source->preferredLanguages(), source->region());
}

DesktopLang DesktopLang::current(const QStringList &preferred, const std::optional<QString> &region)
{
    return resolve(environment()->storedChoice(), preferred, region);
}

DesktopLang DesktopLang::resolve(const std::optional<QString> &choice, const QStringList &preferred,
                                 const std::optional<QString> &region)
{
    if (choice) {
        // A stored value that names no known language is ignored and the system decides, as if
        // nothing were stored.
        if (const auto chosen = fromRawValue(*choice))
            return *chosen;
    }
    return fromSystem(preferred, region);
}

DesktopLang DesktopLang::fromSystem(const QStringList &preferred, const std::optional<QString> &region)
{
    // Every tag is tried as a language before any region counts: "de-MX" followed by "fr" gives
    // French, not the Spanish that MX would suggest.
    for (const QString &tag : preferred) {
        if (const auto lang = fromLanguageTag(tag))
            return *lang;
    }
    QStringList candidates;
    for (const QString &tag : preferred) {
        if (auto subtag = regionSubtag(tag))
            candidates.append(*subtag);
    }
    // The system region comes last, after the regions named in the tags. For "de-MX" alone with
    // region "BR", MX is tried first and gives Spanish.
    if (region)
        candidates.append(*region);
    for (const QString &candidate : candidates) {
        if (const auto lang = fromRegion(candidate))
            return *lang;
    }
    return en;
}

std::optional<DesktopLang> DesktopLang::fromLanguageTag(QStringView tag)
{
    const QStringList parts = subtags(tag.toString().toLower());
    if (parts.isEmpty())
        return std::nullopt;
    const QString &language = parts.first();
    if (language == u"zh") {
        // The script outranks the region: "zh-Hans-HK" is Simplified although "zh-HK" is
        // Traditional. A bare "zh" falls through to Simplified.
        if (parts.contains(u"hant"))
            return zhHant;
        if (parts.contains(u"hans"))
            return zh;
        if (parts.contains(u"tw") || parts.contains(u"hk") || parts.contains(u"mo"))
            return zhHant;
        return zh;
    }
    // The only Portuguese on offer, so "pt-PT" gets it too.
    if (language == u"pt")
        return ptBR;
    // The older ISO 639 code for Indonesian. It is unrelated to the region IN, which maps to
    // English.
    if (language == u"in")
        return id;
    // Only languages whose raw value is a bare lower-case code can be compared here, since the tag
    // was lower-cased; zh and ptBR are settled above.
    for (const DesktopLang lang : {vi, es, en, fr, ko, id, pl}) {
        if (language == QLatin1StringView(infos[lang.index()].rawValue))
            return lang;
    }
    return std::nullopt;
}

std::optional<DesktopLang> DesktopLang::fromRegion(QStringView region)
{
    const auto found = regionLanguages().constFind(region.toString().toUpper());
    if (found == regionLanguages().constEnd())
        return std::nullopt;
    return *found;
}

void DesktopLang::setEnvironment(Environment environment)
{
    // Completed before the lock is taken, so the mutex is not held while the functions are moved
    // and the gaps filled.
    auto installed = std::make_shared<const Environment>(completed(std::move(environment)));
    QMutexLocker lock(&environmentMutex);
    installedEnvironment = std::move(installed);
}

void DesktopLang::resetEnvironment()
{
    QMutexLocker lock(&environmentMutex);
    // With no environment installed, environment() returns its fallback, which reads the system
    // locale and has no stored choice.
    installedEnvironment.reset();
}

size_t qHash(DesktopLang lang, size_t seed) noexcept
{
    // Hashes the raw value, which differs for each language, so the hash does not depend on the
    // order of the tables.
    return qHash(lang.rawValue(), seed);
}
