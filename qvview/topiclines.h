// TOPICLINES: what qvview knows of the topic a viewer shows, beyond the
// viewer's page: the address of every line (so that a line has a number
// and the last page can be found) and its shown text in lower case, both
// read once as the topic opens, and the search in that text.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "help/hlp.h"
#include "viewer/hlppage.h"

// The lines of one topic, first to last: at by address (ascending), and
// lower the text each line shows (HlpShownText), ASCII letters in lower
// case.
struct TopicLines {
    std::vector<int32_t> at;
    std::vector<std::string> lower;
};

// Reads the line addresses of the topic at pos (its volume current).  A
// topic whose addresses do not grow (a damaged volume) ends there.
void TopicLinesRead(Hlp *hlp, HlpTopicPos *pos, TopicLines *lines);

// The number (from 0) of the line at or before the address; 0 when none.
int32_t TopicLineIndex(const TopicLines &lines, int32_t address);

// A place in the topic's shown text.
struct TopicMatch {
    int32_t line; // number of the line, -1: none
    int16_t col;  // column of the match in the line's shown text
    bool wrapped; // found only after going round the topic's end
};

// Looks for word (case ignored for ASCII letters) in the shown text of
// the lines, from line `from`, column `col` on (forward) or before it
// (backward), going round the topic's end once.
TopicMatch TopicFind(const TopicLines &lines, const std::string &word, int32_t from, int16_t col,
                     bool forward);
