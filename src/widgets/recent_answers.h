#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

// The answers last worked out for a few questions, kept for a widget whose layout asks the same
// costly question many times in a frame (a label's size for its text, its lines at a width). The
// most recently asked stays longest: a question that keeps coming back is never worked out again.
//
// A question asked again after its answer was dropped is one the widget returns to (a figure back
// to an empty cart's after every sale, however many other figures it showed in between): up to
// half of the answers kept are such, and they go after the others. `Hash` tells the dropped
// questions apart; two that share a hash only share that mark.
template <typename Question, typename Answer, std::size_t Kept = 4, typename Hash = std::hash<Question>>
class RecentAnswers {
public:
    // The answer to `question`, from `work` when it is not kept.
    template <typename Work> const Answer &of(const Question &question, Work &&work)
    {
        if (const Answer *kept = find(question))
            return *kept;
        const std::size_t hash = Hash{}(question);
        const auto dropped = std::find(_dropped.begin(), _dropped.end(), hash);
        const bool returning = dropped != _dropped.end();
        if (returning)
            _dropped.erase(dropped);
        if (_kept.size() == Kept)
            _drop();
        _kept.push_back({question, std::forward<Work>(work)(), returning});
        return _kept.back().answer;
    }
    // The answer kept for `question`, none when it is not; found, it counts as just asked.
    const Answer *find(const Question &question)
    {
        const auto found =
            std::find_if(_kept.begin(), _kept.end(), [&](const Entry &k) { return k.question == question; });
        if (found == _kept.end())
            return nullptr;
        std::rotate(found, found + 1, _kept.end());
        return &_kept.back().answer;
    }
    // Whatever changes every answer (a new font or style) drops them all.
    void clear()
    {
        _kept.clear();
        _dropped.clear();
    }

private:
    struct Entry {
        Question question;
        Answer answer;
        bool returning = false;
    };
    // How many dropped questions are remembered: more than a long sale's figures.
    static constexpr std::size_t kRemembered = 64;

    void _drop()
    {
        const auto returning =
            std::size_t(std::count_if(_kept.begin(), _kept.end(), [](const Entry &k) { return k.returning; }));
        auto gone = _kept.begin();
        if (returning <= Kept / 2) {
            const auto other = std::find_if(_kept.begin(), _kept.end(), [](const Entry &k) { return !k.returning; });
            if (other != _kept.end())
                gone = other;
        }
        if (_dropped.size() == kRemembered)
            _dropped.erase(_dropped.begin());
        _dropped.push_back(Hash{}(gone->question));
        _kept.erase(gone);
    }

    std::vector<Entry> _kept;
    std::vector<std::size_t> _dropped;
};
