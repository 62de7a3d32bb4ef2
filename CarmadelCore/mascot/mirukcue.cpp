/*
 * Turns a milestone, in minutes before a break, and the seconds left into the texts and animation
 * names of one reminder. The milestone picks a kind from a fixed set, and the seconds left only
 * fill in the number in a title. Both ways of building a cue share the kind's animations; they
 * differ in whether the texts come from the kind itself or are looked up through MacText by the
 * kind's suffix.
 */
#include "mirukcue.h"

#include "texts/mactext.h"

#include <algorithm>

namespace {

// One kind of reminder: the suffix of its text keys ("miruk.t…", "miruk.m…"),
// its built-in texts ({a}: the minutes left, in titles that count them) and
// its animations.
struct Kind
{
    QString suffix;
    // Read only for the looked-up texts; make() replaces {a} in whatever title it gets, which
    // leaves a title without it as it is.
    bool counted;
    QString title;
    QString message;
    QStringList sequence;
};

// The kinds are static, built on the first call, so the returned reference stays valid for callers
// to keep.
const Kind &kindOf(int milestone)
{
    static const Kind breakNow{u"0"_qs,
                               false,
                               u"Đến giờ nghỉ rồi!"_qs,
                               u"Miruk chào con, hẹn gặp lại sau nhé."_qs,
                               {u"peek"_qs, u"wave"_qs, u"goodbye"_qs}};
    static const Kind oneMinute{u"1"_qs,
                                false,
                                u"Còn 1 phút nữa là nghỉ"_qs,
                                u"Con chuẩn bị chào tạm biệt trò chơi và video nhé."_qs,
                                {u"peek"_qs, u"sleepy"_qs, u"idle"_qs, u"goodbye"_qs}};
    static const Kind fewMinutes{u"5"_qs,
                                 true,
                                 u"Còn {a} phút nữa thôi!"_qs,
                                 u"Miruk vẫy tay nhắc con lưu lại bài đang làm nhé."_qs,
                                 {u"peek"_qs, u"wave"_qs, u"idle"_qs, u"goodbye"_qs}};
    static const Kind later{u"10"_qs,
                            true,
                            u"Còn {a} phút nữa nhé!"_qs,
                            u"Con chơi nốt rồi mình chuẩn bị nghỉ nha."_qs,
                            {u"peek"_qs, u"reminder"_qs, u"idle"_qs, u"goodbye"_qs}};
    if (milestone == 0)
        return breakNow;
    if (milestone == 1)
        return oneMinute;
    if (milestone >= 2 && milestone <= 5)
        return fewMinutes;
    // Takes 6 and up, and negative values as well.
    return later;
}

// The minutes left, rounded up, at least 1.
qint64 minutesLeft(qint64 secondsLeft)
{
    // A lock moment already past counts as 0 seconds and so reads as 1 minute.
    const qint64 seconds = std::max<qint64>(secondsLeft, 0);
    // 170 seconds give 2 whole minutes and a remainder of 50, so 3. Adding the remainder's minute
    // after the division, not 59 seconds before it, cannot overflow.
    return std::max<qint64>(1, seconds / 60 + (seconds % 60 != 0 ? 1 : 0));
}

} // namespace

MirukCue MirukCue::make(int milestone, qint64 secondsLeft)
{
    const Kind &kind = kindOf(milestone);
    return {milestone, QString(kind.title).replace(u"{a}"_qs, QString::number(minutesLeft(secondsLeft))), kind.message,
            kind.sequence};
}

MirukCue MirukCue::macLocalized(int milestone, qint64 secondsLeft)
{
    return macLocalized(milestone, secondsLeft, DesktopLang::current());
}

MirukCue MirukCue::macLocalized(int milestone, qint64 secondsLeft, DesktopLang lang)
{
    const Kind &kind = kindOf(milestone);
    const QString titleKey = u"miruk.t"_qs + kind.suffix;
    const QString title
        = kind.counted ? MacText::count(titleKey, minutesLeft(secondsLeft), lang) : MacText::t(titleKey, {}, lang);
    return {milestone, title, MacText::t(u"miruk.m"_qs + kind.suffix, {}, lang), kind.sequence};
}
