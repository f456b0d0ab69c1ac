// The layouts whose lines begin with a time stamp, or with a syslog priority before one: syslog,
// RFC 5424, access logs, Android logcat, glog, fields between bars, and the many that put a
// level word after the stamp (log4j, logback, Python, java.util.logging, web servers' errors).
#include "model/LayoutParts.h"

namespace mirvan::layouts {

namespace {

// Works through the line from left to right: optional priority, stamp, host, tag, text. The tag's
// colon is required, and its process number stays in the source: "sshd[812]: text" gives
// "sshd[812]".
bool ReadSyslog(Sv s, const TLogLayout& aLayout, TLineFields& f, const TStampPlace* aKnown) {
    // -1 means that the line has no priority. 0 can't serve for that, as <0> is a valid one. A '<'
    // without a number and '>' after it leaves -1 too, and the line may still fit.
    int priority = -1;
    if (!s.empty() && s[0] == '<') {
        int n = 0;
        const size_t e = Number(s, 1, n);
        if (e != npos && e < s.size() && s[e] == '>') priority = n;
    }
    const Span stamp = FindStamp(aLayout.family, aLayout.offset, s, aKnown);
    if (!stamp.Found()) return false;
    size_t p = AfterStamp(s, stamp);
    const size_t hostEnd = TokenEnd(s, p);
    // A level word or a word with a colon in the host's place means another layout: in "<stamp>
    // ERROR main: text", ERROR must not pass for a host.
    if (hostEnd == p || s[hostEnd - 1] == ':' || LevelToken(s.substr(p, hostEnd - p)) != ELevel::None) return false;
    p = SkipBlanks(s, hostEnd);
    const size_t tagEnd = TokenEnd(s, p);
    if (tagEnd - p < 2 || s[tagEnd - 1] != ':') return false;
    f.source = s.substr(p, tagEnd - 1 - p);
    p = SkipBlanks(s, tagEnd);
    // A priority outranks a level word in the text. <13> is facility 1 and severity 5 (1 * 8 + 5),
    // a notice.
    if (priority >= 0) {
        f.level = SyslogLevel(priority);
    } else {
        // A level word that begins the text ("error: ...", "<warn> ...").
        const size_t e = TokenEnd(s, p);
        const Sv word = s.substr(p, e - p);
        // A bare word is not enough, since a sentence may well begin with "error". It needs the
        // colon or the '<'. If it is no level word, the line still fits, with level None.
        if (word.size() > 2 && (word.back() == ':' || word.front() == '<')) f.level = LevelToken(word);
    }
    SetMessage(f, s, p);
    return true;
}

// Fills the fields after the last check that can fail, so a refused line leaves f untouched.
bool Read5424(Sv s, TLineFields& f) {
    if (s.empty() || s[0] != '<') return false;
    int priority = 0, version = 0;
    size_t p = Number(s, 1, priority);
    if (p == npos || p >= s.size() || s[p] != '>') return false;
    p = Number(s, p + 1, version);
    if (p == npos || p >= s.size() || s[p] != ' ') return false;
    // The stamp, host, app, process id and message id.
    size_t fields[5][2];
    // The begin and end of each field are kept, because the first is checked and the third gives
    // the source below. A line that ends before its fifth field does not fit.
    for (auto& field : fields) {
        p = SkipBlanks(s, p);
        if (p >= s.size()) return false;
        field[0] = p;
        field[1] = p = TokenEnd(s, p);
    }
    // A "-" stands for a missing stamp, as RFC 5424 allows. Anything else here must be an ISO
    // stamp.
    if (s[fields[0][0]] != '-' && StampLength(ETimeFamily::Iso, s, fields[0][0]) == 0) return false;
    p = SkipBlanks(s, p);
    // Structured data: "-" or groups in brackets, whose values may hold an escaped ']'.
    if (p < s.size() && s[p] == '-') {
        ++p;
    } else {
        while (p < s.size() && s[p] == '[') {
            size_t q = p + 1;
            bool inQuote = false;
            for (; q < s.size(); ++q) {
                // The character after a backslash is skipped, so neither \" nor \] changes the
                // state. A plain ']' inside quotes does not end the group either.
                if (s[q] == '\\') ++q;
                else if (s[q] == '"') inQuote = !inQuote;
                else if (s[q] == ']' && !inQuote) break;
            }
            // The group never closes, so where the text begins can't be told.
            if (q >= s.size()) return false;
            p = q + 1;
        }
    }
    f.level = SyslogLevel(priority);
    f.source = s.substr(fields[2][0], fields[2][1] - fields[2][0]);
    if (f.source == "-") f.source = {};
    p = SkipBlanks(s, p);
    // RFC 5424 lets a UTF-8 text begin with a byte order mark. It is stepped over to keep it out
    // of the message.
    if (s.substr(p, 3) == "\xEF\xBB\xBF") p += 3;
    SetMessage(f, s, p);
    return true;
}

// The stamp is the anchor here: it must stand in brackets, with the quoted request and a status of
// three digits after it. The family is fixed, and only the offset comes from the layout.
bool ReadAccess(Sv s, const TLogLayout& aLayout, TLineFields& f, const TStampPlace* aKnown) {
    const Span stamp = FindStamp(ETimeFamily::CommonLog, aLayout.offset, s, aKnown);
    if (!stamp.Found() || stamp.begin == 0 || s[stamp.begin - 1] != '[') return false;
    size_t p = stamp.end;
    if (p + 2 >= s.size() || s[p] != ']' || s[p + 1] != ' ' || s[p + 2] != '"') return false;
    const size_t request = p + 2;
    // The request is quoted like a JSON string, so the JSON reader finds its closing quote, past
    // escaped ones. The result is the position after that quote.
    const size_t requestEnd = JsonValueEnd(s, request);
    if (requestEnd == npos || requestEnd >= s.size() || s[requestEnd] != ' ') return false;
    int status = 0;
    const size_t statusEnd = Number(s, requestEnd + 1, status);
    // The blank at requestEnd and three digits make 4: with the blank at 50, the status takes 51
    // to 53 and must end at 54.
    if (statusEnd != requestEnd + 4 || (statusEnd < s.size() && !IsBlank(s[statusEnd]))) return false;
    f.level = HttpStatusLevel(status);
    f.source = s.substr(0, TokenEnd(s, 0));
    // The message runs from the request's opening quote to the line's end, so the status and size
    // stay visible in it.
    SetMessage(f, s, request);
    return true;
}

bool ReadLogcat(Sv s, const TLogLayout& aLayout, TLineFields& f, const TStampPlace* aKnown) {
    const Span stamp = FindStamp(aLayout.family, aLayout.offset, s, aKnown);
    // The brief form has no stamp, so a missing one is no failure: reading starts at the line's
    // beginning.
    size_t p = stamp.Found() ? SkipBlanks(s, stamp.end) : 0;
    int n = 0;
    // A digit here can only be the pid of threadtime, as the other forms have the level letter in
    // this place.
    if (p < s.size() && IsDigit(s[p])) {
        // threadtime: pid, tid, the level letter, the tag before ": ".
        p = Number(s, p, n);
        if (p == npos) return false;
        p = SkipBlanks(s, p);
        p = Number(s, p, n);
        if (p == npos || p >= s.size() || s[p] != ' ') return false;
        p = SkipBlanks(s, p);
        if (p + 2 >= s.size() || s[p + 1] != ' ') return false;
        f.level = CanonicalLevel(s.substr(p, 1), true);
        if (f.level == ELevel::None) return false;
        const size_t colon = s.find(": ", p + 2);
        // A tag may hold colons, so it ends at a colon with a blank after it. A line that ends in
        // the tag's colon has an empty text: end + 2 would then pass the line's end by one, hence
        // the std::min below.
        const size_t end = colon == npos ? (s.back() == ':' ? s.size() - 1 : npos) : colon;
        if (end == npos) return false;
        f.source = Trim(s.substr(p + 2, end - p - 2));
        SetMessage(f, s, std::min(s.size(), end + 2));
        return true;
    }
    // time and brief: the level letter, '/', the tag, the pid in parentheses.
    if (p + 2 >= s.size() || s[p + 1] != '/') return false;
    f.level = CanonicalLevel(s.substr(p, 1), true);
    if (f.level == ELevel::None) return false;
    // The tag ends at the first '(' and the pid at the next "):". The pid itself is not checked,
    // as it may be padded with blanks.
    const size_t open = s.find('(', p + 2);
    if (open == npos) return false;
    const size_t close = s.find("):", open);
    if (close == npos) return false;
    f.source = Trim(s.substr(p + 2, open - p - 2));
    SetMessage(f, s, SkipBlanks(s, close + 2));
    return true;
}

bool ReadGlog(Sv s, const TLogLayout& aLayout, TLineFields& f, const TStampPlace* aKnown) {
    const Span stamp = FindStamp(ETimeFamily::Glog, aLayout.offset, s, aKnown);
    if (!stamp.Found()) return false;
    f.level = CanonicalLevel(s.substr(stamp.begin, 1), true);
    size_t p = SkipBlanks(s, stamp.end);
    int n = 0;
    p = Number(s, p, n);
    if (p == npos) return false;
    p = SkipBlanks(s, p);
    const size_t close = s.find("] ", p);
    const size_t end = close != npos ? close : (!s.empty() && s.back() == ']' ? s.size() - 1 : npos);
    if (end == npos || end == p) return false;
    f.source = s.substr(p, end - p);
    // A place such as "file.go:42" has no blank. One in it means that the "] " found belongs to
    // the text.
    if (f.source.find(' ') != npos) return false;
    SetMessage(f, s, std::min(s.size(), end + 2));
    return true;
}

bool ReadPipe(Sv s, const TLogLayout& aLayout, TLineFields& f, const TStampPlace* aKnown) {
    const Span stamp = FindStamp(aLayout.family, aLayout.offset, s, aKnown);
    if (!stamp.Found()) return false;
    size_t p = AfterStamp(s, stamp);
    if (p >= s.size() || s[p] != '|') return false;
    // The fields between the bars after the stamp.
    std::array<Sv, 3> fields;
    // Takes just the fields that a bar closes, three at most. What follows the last bar is text:
    // "| ERROR | component | text" gives two fields.
    size_t count = 0, from = p + 1;
    while (count < fields.size()) {
        const size_t bar = s.find('|', from);
        if (bar == npos) break;
        fields[count++] = Trim(s.substr(from, bar - from));
        from = bar + 1;
    }
    size_t used = 0;
    for (size_t i = 0; i < count && i < 2; ++i)
        if ((f.level = LevelToken(fields[i])) != ELevel::None) {
            used = i + 1;
            break;
        }
    // The source is the field after the level, or the first field when neither of the first two is
    // a level. In "| 17 | ERROR | db | text", used goes from 2 to 3 and the source is "db".
    if (used < count) f.source = fields[used++];
    // The message begins after the last field used.
    size_t at = p + 1;
    // Steps over one bar for each used field. Each of them was closed by a bar above, so find
    // can't fail here. Closed fields that were not used stay in the message.
    for (size_t i = 0; i < used; ++i) at = s.find('|', at) + 1;
    SetMessage(f, s, SkipBlanks(s, at));
    return true;
}

// With aLevelOnly the line's fit and level are all that is asked for: past the level every line
// fits, so what follows it is not looked at.
bool ReadLeveled(Sv s, const TLogLayout& aLayout, TLineFields& f, const TStampPlace* aKnown, bool aLevelOnly) {
    const Span stamp = FindStamp(aLayout.family, aLayout.offset, s, aKnown);
    if (!stamp.Found()) {
        // A level word before a colon that begins the line (java.util.logging's second line,
        // Python's "LEVEL:logger:text").
        size_t e = 0;
        while (e < s.size() && e < 14 && IsAlnum(s[e])) ++e;
        // The limit of 14 characters keeps the search for a level word short on lines of plain
        // text.
        if (e == 0 || e >= s.size() || s[e] != ':') return false;
        f.level = CanonicalLevel(s.substr(0, e));
        if (f.level == ELevel::None) return false;
        size_t p = e + 1;
        if (p < s.size() && s[p] != ' ') {
            const size_t colon = s.find(':', p);
            // A logger name has no blank: "WARNING:app.db:slow" gives the source "app.db", while
            // "INFO:see this: x" is message from "see" on.
            if (colon != npos && s.substr(p, colon - p).find(' ') == npos) {
                f.source = s.substr(p, colon - p);
                p = colon + 1;
            }
        }
        SetMessage(f, s, SkipBlanks(s, p));
        return true;
    }
    size_t p = AfterStamp(s, stamp);
    // Python: "- name - LEVEL - text".
    if (s.substr(p, 2) == "- ") {
        const size_t nameEnd = s.find(" - ", p + 2);
        if (nameEnd == npos) return false;
        const size_t levelAt = nameEnd + 3, levelEnd = TokenEnd(s, levelAt);
        f.level = LevelToken(s.substr(levelAt, levelEnd - levelAt));
        if (f.level == ELevel::None || s.substr(levelEnd, 3) != " - ") return false;
        f.source = s.substr(p + 2, nameEnd - p - 2);
        SetMessage(f, s, levelEnd + 3);
        return true;
    }
    // Before the level: a thread in brackets (blanks allowed) or a process number.
    for (int k = 0; k < 4 && f.level == ELevel::None; ++k) {
        if (p >= s.size()) return false;
        size_t e;
        if (s[p] == '[') {
            e = GroupEnd(s, p);
            if (e == npos) return false;
            // e is past the ']', so the inner text has e - p - 2 characters: 5 for "[ERROR]",
            // where e - p is 7. Trim allows for padded levels such as "[INFO ]".
            const Sv inner = Trim(s.substr(p + 1, e - p - 2));
            f.level = CanonicalLevel(inner);
            // Apache's [module:level].
            if (f.level == ELevel::None)
                if (const size_t colon = inner.rfind(':'); colon != npos && colon > 0) {
                    f.level = CanonicalLevel(inner.substr(colon + 1));
                    if (f.level != ELevel::None) f.source = inner.substr(0, colon);
                }
        } else {
            e = TokenEnd(s, p);
            const Sv token = s.substr(p, e - p);
            f.level = LevelToken(token);
            int n = 0;
            // Outside brackets, only a level word or a whole number may stand before the level.
            // This keeps a stamp followed by ordinary prose from fitting.
            if (f.level == ELevel::None && Number(token, 0, n) != token.size()) return false;
        }
        p = SkipBlanks(s, e);
    }
    if (f.level == ELevel::None) return false;
    if (aLevelOnly) return true;
    // After it: a process number, "---", a thread or other bracketed groups.
    for (int k = 0; k < 6 && p < s.size(); ++k) {
        int n = 0;
        if (s[p] == '[') {
            const size_t e = GroupEnd(s, p);
            if (e == npos) break;
            const Sv inner = s.substr(p + 1, e - p - 2);
            // The client of a web server's error line is the source only where no module was found
            // before the level.
            if (inner.substr(0, 7) == "client " && f.source.empty()) f.source = Trim(inner.substr(7));
            p = SkipBlanks(s, e);
        } else if (const size_t e = Number(s, p, n); e != npos && (e == s.size() || IsBlank(s[e]))) {
            p = SkipBlanks(s, e);
        } else if (s.substr(p, 4) == "--- ") {
            p = SkipBlanks(s, p + 4);
        } else {
            break;
        }
    }
    // The source came from a bracketed group, so a word with a colon here is part of the text, not
    // a component.
    if (!f.source.empty()) {
        SetMessage(f, s, p);
        return true;
    }
    // A component: a word before a colon, or a word before " - " or " : ".
    const size_t e = TokenEnd(s, p);
    if (e - p >= 2 && s[e - 1] == ':') {
        f.source = s.substr(p, e - 1 - p);
        SetMessage(f, s, SkipBlanks(s, e));
        return true;
    }
    // Fields separated by TABs: the word before the text's TAB.
    if (e > p && e < s.size() && s[e] == '\t') {
        f.source = s.substr(p, e - p);
        SetMessage(f, s, SkipBlanks(s, e));
        return true;
    }
    // The separator must stand apart from the word. After "INFO 4711 --- [main] app.Main :
    // Started" has lost its number, dashes and thread, the word is "app.Main" and the message
    // "Started".
    const size_t q = SkipBlanks(s, e);
    if (e > p && q + 1 < s.size() && (s[q] == '-' || s[q] == ':') && (q + 2 > s.size() || IsBlank(s[q + 1])) &&
        q > e) {
        f.source = s.substr(p, e - p);
        SetMessage(f, s, SkipBlanks(s, q + 1));
        return true;
    }
    // No component is recognised, which is no failure: the level was found, so the line fits with
    // an empty source.
    SetMessage(f, s, p);
    return true;
}

} // namespace

// The Split functions share one signature, and each leaves unnamed what its reader has no use for.
bool SplitSyslog(const TLogLayout& aLayout, Sv s, bool, TLineFields& f, bool, const TStampPlace* aKnown, bool) {
    return ReadSyslog(s, aLayout, f, aKnown);
}
// Takes no known stamp: the reader finds the stamp by its place after the priority and version.
bool Split5424(const TLogLayout&, Sv s, bool, TLineFields& f, bool, const TStampPlace*, bool) { return Read5424(s, f); }
bool SplitAccess(const TLogLayout& aLayout, Sv s, bool, TLineFields& f, bool, const TStampPlace* aKnown, bool) {
    return ReadAccess(s, aLayout, f, aKnown);
}
bool SplitLogcat(const TLogLayout& aLayout, Sv s, bool, TLineFields& f, bool, const TStampPlace* aKnown, bool) {
    return ReadLogcat(s, aLayout, f, aKnown);
}
bool SplitGlog(const TLogLayout& aLayout, Sv s, bool, TLineFields& f, bool, const TStampPlace* aKnown, bool) {
    return ReadGlog(s, aLayout, f, aKnown);
}
bool SplitPipe(const TLogLayout& aLayout, Sv s, bool, TLineFields& f, bool, const TStampPlace* aKnown, bool) {
    return ReadPipe(s, aLayout, f, aKnown);
}
// The one function here that passes the level-only flag on, as its reader has the most work left
// after the level.
bool SplitLeveled(const TLogLayout& aLayout, Sv s, bool, TLineFields& f, bool, const TStampPlace* aKnown,
                  bool aLevelOnly) {
    return ReadLeveled(s, aLayout, f, aKnown, aLevelOnly);
}

} // namespace mirvan::layouts
