// The platform's test seam: per-class call counters with one armed fault
// per class, a replaceable decision hook, and the test clock.  Everything
// here is process state touched only by tests and counted by the calls.
#include "platform/seam.h"

#include "platform/dos.h"

namespace {

// One armed fault for a class. The call number is absolute on the scale of seamCalls, not a
// countdown, so nothing here changes as calls pass.
struct Fault {
    uint32_t at = 0; // call number that fails; 0 when disarmed
    bool persistent = false;
};

Fault faults[SEAM_CLASS_COUNT];
uint32_t failures = 0;
SeamHook hook = nullptr;

// The test clock: a day number (days since 1970-01-01) and the time of day
// in hundredths of a second.
bool clockSet = false;
int64_t clockDays = 0;
uint32_t clockHundredths = 0;
uint32_t clockStep = 0;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so January and February belong to the year before and a leap
    // day falls at the year's end.
    y -= m <= 2;
    // Division truncates toward zero; the shift by 399 makes it round down for negative years.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: 1 April gives (153 * 1 + 2) / 5 = 31, 1 January gives 306.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the days from 0000-03-01 to 1970-01-01. For 1980-01-01: 4 * 146097 + 138732 -
    // 719468 = 3652.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t *y, unsigned *m, unsigned *d) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    // Takes out the leap days already passed before dividing by 365; without this the last day of
    // an era, 146096, would land in year 400 instead of 399.
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

unsigned DaysInMonth(unsigned year, unsigned month) {
    static const unsigned days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

unsigned Clamp(unsigned v, unsigned lo, unsigned hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

bool Hits(const Fault &f, uint32_t n) {
    // A fault that is not persistent matches one number only, so it stays armed but does not hit
    // again as the counter moves on.
    return f.at != 0 && (n == f.at || (f.persistent && n > f.at));
}

// SeamShouldFail skips SeamDecide while seamArmed is false, so every change to faults or hook must
// be followed by this.
void Rearm() {
    seamArmed = hook != nullptr;
    for (const Fault &f : faults)
        seamArmed = seamArmed || f.at != 0;
}

} // namespace

uint32_t seamCalls[SEAM_CLASS_COUNT];
bool seamArmed = false;
SeamRecorder seamRecorder = nullptr;

void SeamSetRecorder(SeamRecorder recorder) {
    seamRecorder = recorder;
}
bool seamReadOnly = false;

void SeamReset() {
    for (int i = 0; i < SEAM_CLASS_COUNT; i++) {
        seamCalls[i] = 0;
        faults[i] = Fault();
    }
    failures = 0;
    hook = nullptr;
    seamReadOnly = false;
    clockSet = false;
    Rearm();
}

void SeamFailAt(SeamClass cls, uint32_t n, bool persistent) {
    if (cls >= SEAM_CLASS_COUNT)
        return;
    // With 5 calls counted, n = 2 stores 7: the second call from now.
    faults[cls].at = n == 0 ? 0 : seamCalls[cls] + n;
    faults[cls].persistent = persistent;
    Rearm();
}

uint32_t SeamCalls(SeamClass cls) {
    return cls < SEAM_CLASS_COUNT ? seamCalls[cls] : 0;
}

uint32_t SeamFailures() {
    return failures;
}

void SeamSetHook(SeamHook h) {
    hook = h;
    Rearm();
}

bool SeamDecide(SeamClass cls) {
    if (cls >= SEAM_ANY)
        return false;
    // SeamShouldFail has already counted this call, so both counters hold its own number. The hook
    // is asked only when neither fault hits.
    bool fail = Hits(faults[cls], seamCalls[cls]) || Hits(faults[SEAM_ANY], seamCalls[SEAM_ANY]);
    if (!fail && hook != nullptr)
        fail = hook(cls, seamCalls[cls]);
    if (fail)
        failures++;
    return fail;
}

void SeamReadOnlyFiles(bool on) {
    seamReadOnly = on;
}

void SeamSetClock(uint16_t year, uint8_t month, uint8_t day, uint8_t hours, uint8_t minutes,
                  uint8_t seconds, uint8_t hundredths, uint32_t stepHundredths) {
    unsigned y = Clamp(year, 1980, 2099);
    unsigned m = Clamp(month, 1, 12);
    // Needs the year and month already clamped: 31 February 2023 becomes the 28th.
    unsigned d = Clamp(day, 1, DaysInMonth(y, m));
    clockDays = DaysFromCivil(y, m, d);
    clockHundredths =
        ((Clamp(hours, 0, 23) * 60 + Clamp(minutes, 0, 59)) * 60 + Clamp(seconds, 0, 59)) * 100 +
        Clamp(hundredths, 0, 99);
    clockStep = stepHundredths;
    clockSet = true;
}

void SeamRealClock() {
    clockSet = false;
}

bool SeamClockRead(uint8_t *dt) {
    if (!clockSet)
        return false;
    int64_t y;
    unsigned m, d;
    CivilFromDays(clockDays, &y, &m, &d);
    uint32_t t = clockHundredths;
    dt[DT_HOURS] = static_cast<uint8_t>(t / 360000);
    dt[DT_MINUTES] = static_cast<uint8_t>(t / 6000 % 60);
    dt[DT_SECONDS] = static_cast<uint8_t>(t / 100 % 60);
    dt[DT_HUNDREDTHS] = static_cast<uint8_t>(t % 100);
    dt[DT_DAY] = static_cast<uint8_t>(d);
    dt[DT_MONTH] = static_cast<uint8_t>(m);
    put2(dt + DT_YEAR, static_cast<uint16_t>(y));
    // 1970-01-01 was a Thursday (4).
    int64_t wd = (clockDays % 7 + 7 + 4) % 7;
    put2(dt + DT_WEEKDAY, static_cast<uint16_t>(wd));
    const uint32_t perDay = 24u * 360000u;
    // Advancing after the fields are filled makes the first read return the time as set. The sum
    // is 64-bit because a large step could overflow 32 bits; 8639999 + 1 carries into the next day
    // at 0.
    uint64_t next = static_cast<uint64_t>(clockHundredths) + clockStep;
    clockDays += static_cast<int64_t>(next / perDay);
    clockHundredths = static_cast<uint32_t>(next % perDay);
    return true;
}
