#pragma once

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// The answers last worked out for a few questions, kept for a widget whose layout asks the same
// costly question many times in a frame (a label's size for its text, its lines at a width). The
// most recently asked stays longest: a question that keeps coming back is never worked out again.
template <typename Question, typename Answer, std::size_t Kept = 4> class RecentAnswers {
public:
    // The answer to `question`, from `work` when it is not kept.
    template <typename Work> const Answer &of(const Question &question, Work &&work)
    {
        const auto found = std::find_if(_kept.begin(), _kept.end(),
                                        [&](const std::pair<Question, Answer> &k) { return k.first == question; });
        if (found != _kept.end()) {
            std::rotate(found, found + 1, _kept.end());
            return _kept.back().second;
        }
        if (_kept.size() == Kept)
            _kept.erase(_kept.begin());
        _kept.emplace_back(question, std::forward<Work>(work)());
        return _kept.back().second;
    }
    // Whatever changes every answer (a new font or style) drops them all.
    void clear() { _kept.clear(); }

private:
    std::vector<std::pair<Question, Answer>> _kept;
};
