/*
 * Pins down what the mascot says and plays for a reminder. The milestone chooses the wording and
 * the animation sequence, while the seconds left supply the number of minutes in the countdown
 * titles. MirukCue::make gives the built-in Vietnamese texts; macLocalized takes a language as
 * well but must keep the same sequence.
 */
#include "mascot/mirukcue.h"

#include <gtest/gtest.h>

TEST(MirukCue, BuiltInTextsAndAnimationsByMilestone)
{
    // Four sequences cover the milestones: 0, 1, 2 to 5, and above 5. They share the opening
    // "peek" and the closing "goodbye" and differ in between.
    const QStringList breakNow{"peek", "wave", "goodbye"};
    const QStringList oneMinute{"peek", "sleepy", "idle", "goodbye"};
    const QStringList fewMinutes{"peek", "wave", "idle", "goodbye"};
    const QStringList later{"peek", "reminder", "idle", "goodbye"};
    struct Case
    {
        int milestone;
        // Can be negative when the break moment has already passed.
        qint64 secondsLeft;
        MirukCue cue;
    };
    // Minutes are rounded up and are at least 1: 421 seconds give 8, 360 give 6, and both 0 and
    // -40 give 1. The largest qint64 must give 153722867280912931, so adding 59 before dividing by
    // 60 would overflow.
    const Case cases[] = {
        {0, 0, {0, u"Đến giờ nghỉ rồi!"_qs, u"Miruk chào con, hẹn gặp lại sau nhé."_qs, breakNow}},
        {1, 59, {1, u"Còn 1 phút nữa là nghỉ"_qs, u"Con chuẩn bị chào tạm biệt trò chơi và video nhé."_qs, oneMinute}},
        {5, 299, {5, u"Còn 5 phút nữa thôi!"_qs, u"Miruk vẫy tay nhắc con lưu lại bài đang làm nhé."_qs, fewMinutes}},
        {2, 0, {2, u"Còn 1 phút nữa thôi!"_qs, u"Miruk vẫy tay nhắc con lưu lại bài đang làm nhé."_qs, fewMinutes}},
        {10, 421, {10, u"Còn 8 phút nữa nhé!"_qs, u"Con chơi nốt rồi mình chuẩn bị nghỉ nha."_qs, later}},
        {15, -40, {15, u"Còn 1 phút nữa nhé!"_qs, u"Con chơi nốt rồi mình chuẩn bị nghỉ nha."_qs, later}},
        {6, 360, {6, u"Còn 6 phút nữa nhé!"_qs, u"Con chơi nốt rồi mình chuẩn bị nghỉ nha."_qs, later}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(MirukCue::make(c.milestone, c.secondsLeft), c.cue) << c.milestone << " " << c.secondsLeft;
    // A huge count of seconds neither overflows nor wraps.
    EXPECT_EQ(MirukCue::make(10, std::numeric_limits<qint64>::max()).title, u"Còn 153722867280912931 phút nữa nhé!"_qs);
}

TEST(MirukCue, LocalizedTextsFollowTheLanguage)
{
    struct Case
    {
        int milestone;
        qint64 secondsLeft;
        DesktopLang lang;
        const char *title;
        const char *message;
    };
    // The wording follows the milestone even when the number does not: milestone 3 with 50 seconds
    // left keeps its "Only … left" text but says 1 minute, in the singular. Milestone 10 with 60
    // seconds does the same in French.
    const Case cases[] = {
        {0, 0, DesktopLang::en, "Break time!", "Miruk says bye, see you later."},
        {1, 60, DesktopLang::en, "1 minute until break", "Get ready to say bye to games and videos."},
        {3, 170, DesktopLang::en, "Only 3 minutes left!", "Miruk reminds you to save your work."},
        // A reminder given late (after a restart) counts what is left.
        {3, 50, DesktopLang::en, "Only 1 minute left!", "Miruk reminds you to save your work."},
        {10, 60, DesktopLang::fr, "Il reste 1 minute !", "Termine ce que tu fais, puis prépare-toi pour une pause."},
        {5, 120, DesktopLang::pl, "Zostały tylko 2 min!", "Miruk przypomina: zapisz swoją pracę."},
        {7, 420, DesktopLang::en, "7 minutes left!", "Finish up, then get ready for a break."},
        {15, 900, DesktopLang::en, "15 minutes left!", "Finish up, then get ready for a break."},
        {0, -30, DesktopLang::vi, "Đến giờ nghỉ rồi!", "Miruk chào con, hẹn gặp lại sau nhé."},
        {4, 200, DesktopLang::vi, "Còn 4 phút nữa thôi!", "Miruk vẫy tay nhắc con lưu lại bài đang làm nhé."},
        {10, 600, DesktopLang::vi, "Còn 10 phút nữa nhé!", "Con chơi nốt rồi mình chuẩn bị nghỉ nha."},
    };
    for (const Case &c : cases) {
        const MirukCue cue = MirukCue::macLocalized(c.milestone, c.secondsLeft, c.lang);
        EXPECT_EQ(cue.title.toStdString(), c.title) << c.milestone;
        EXPECT_EQ(cue.message.toStdString(), c.message) << c.milestone;
        EXPECT_EQ(cue.milestone, c.milestone);
        // The language may change the texts only, so the animations are compared with those of
        // make for the same input.
        EXPECT_EQ(cue.sequence, MirukCue::make(c.milestone, c.secondsLeft).sequence);
    }
}
