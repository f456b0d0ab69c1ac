// The canonical levels: the words writers use for them, in any case, and their order.
#include "model/LayoutParts.h"

namespace mirvan {

using namespace layouts;

std::string_view LevelWord(ELevel aLevel) {
    // Indexed by the enum's numeric value, so the words must stand in the order of ELevel.
    static constexpr std::array<Sv, kLevelCount> kWords = {"", "FATAL", "ERROR", "WARN", "NOTICE", "INFO", "DEBUG", "TRACE"};
    return kWords[static_cast<size_t>(aLevel)];
}

std::string_view LevelSortText(ELevel aLevel) {
    // Parallel to the words above: index 1 sorts first, while index 0, which has no word, gets "8"
    // and sorts last.
    static constexpr std::array<Sv, kLevelCount> kTexts = {"8", "1", "2", "3", "4", "5", "6", "7"};
    return kTexts[static_cast<size_t>(aLevel)];
}

ELevel CanonicalLevel(std::string_view aWord, bool aLetters) {
    if (aWord.empty() || aWord.size() > 13 || (aWord.size() == 1 && !aLetters)) return ELevel::None;
    // Most words are no level: only the spellings that begin with the word's letter are compared.
    const char first = Lower(aWord[0]);
    if (first < 'a' || first > 'z') return ELevel::None;
    const LetterRange range = kLevelLetters[static_cast<size_t>(first - 'a')];
    if (range.begin == range.end) return ELevel::None;
    PackedWord word = LoadWord(aWord);
    // Both halves are folded because the comparison below is exact; a spelling in kPackedLevels
    // can match only if stored in lower case.
    word.lo = LowerBytes(word.lo);
    word.hi = LowerBytes(word.hi);
    for (size_t i = range.begin; i < range.end; ++i)
        if (kPackedLevels[i].size == aWord.size() && kPackedLevels[i].word == word) return kPackedLevels[i].level;
    return ELevel::None;
}

ELevel SyslogLevel(int aPriority) {
    static constexpr std::array<ELevel, 8> kLevels = {ELevel::Fatal,  ELevel::Error, ELevel::Error, ELevel::Error,
                                                      ELevel::Warn,   ELevel::Notice, ELevel::Info, ELevel::Debug};
    // The low three bits are the severity, the rest the facility: 134 & 7 is 6, giving Info.
    return aPriority < 0 ? ELevel::None : kLevels[static_cast<size_t>(aPriority & 7)];
}

ELevel HttpStatusLevel(int aStatus) {
    if (aStatus >= 500 && aStatus < 600) return ELevel::Error;
    if (aStatus >= 400 && aStatus < 500) return ELevel::Warn;
    // Codes outside 400 to 599 land here too, so 0 gives Info, not None.
    return ELevel::Info;
}

} // namespace mirvan
