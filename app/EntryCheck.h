#pragma once

#include "platform/imageio/PictureHeader.h"

#include <QSize>
#include <QString>

// What the run will make of each list entry, worked out from the entries' headers
// before it starts: how much each image weighs in the result and what happens to it.
namespace EntryCheck {

// Image k of n weighs 1/2^(n-k+1) in the composite, the first 1/2^(n-1): this
// returns that power of two (0 for a list of one).
int ShareExponent(int k, int n);
double Share(int k, int n);
// Below 1/256 an image cannot move any channel of the result by one step.
bool BelowOneGreyLevel(int k, int n);
// How many of n entries are below one grey level.
int CountBelowOneGreyLevel(int n);
// "50%", "12.5%", "0.195%", "< 0.01%".
QString ShareText(int k, int n);
// The exact share as a fraction: "1/2", "1/8192", and "1/2¹⁰⁰" where the
// denominator would be too long to read.
QString ShareFraction(int k, int n);

enum class Fate {
    Pending,          // the header is still being read
    Canvas,           // the first image: the composite takes its size
    SameSize,         // covers the canvas exactly
    Padded,           // smaller: the rest of the canvas is blended with white
    Cropped,          // larger: what lies outside the canvas is left out
    PaddedAndCropped, // smaller one way, larger the other
    Unreadable,       // does not load: the surface keeps its previous picture
    NotPicture,       // no picture at all: does not load either
    Missing,          // no such file: does not load either
    Damaged,          // the header reads but the data does not decode (cut off, corrupt)
};

// The fate of entry k given its header (none while pending) and the canvas size.
Fate FateOf(int k, const PictureHeader::Info *header, QSize canvas);
QString FateText(Fate fate, int k);
bool CannotBeRead(Fate fate);

// What the table says above itself, counted over every entry.
struct Tally {
    int entries = 0;
    int pending = 0;
    int cannotBeRead = 0;
    int cropped = 0;
    int padded = 0;
    int belowOneGreyLevel = 0;
    void add(Fate fate, bool belowGrey);
    // The same fate for count entries, none below one grey level.
    void add(Fate fate, int count);
};
// "2 entries cannot be read; 3 will be cropped; 5 contribute less than one grey level";
// outOfNameOrder adds the hint that the names are not in natural order.
QString SummaryText(const Tally &tally, bool outOfNameOrder = false);

// "640 × 480".
QString SizeText(QSize size);

} // namespace EntryCheck
