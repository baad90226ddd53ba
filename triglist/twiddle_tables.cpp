// SPDX-License-Identifier: MIT
#include "twiddle_tables.h"

#include "code_placement.h"
#include "natural_tables.h"
#include "trig.h"

// The reversed-carry counter: k runs one above the position it stands
// for; a carry that takes off every weight ends at c == 0 (then k is 1),
// which the test c != 0 needs to stop.
struct PositionCounter {
    int nq;
    int k;
};

static int next_position(PositionCounter* counter)
{
    int position = counter->k - 1;
    int c = counter->nq / 2;
    while (c < counter->k && c != 0) {
        counter->k -= c;
        c /= 2;
    }
    counter->k += c;
    return position;
}

bool fill_position_table(int nq, std::int16_t positions[])
{
    if (nq > MAX_POSITION_COUNT)
        return false;
    PositionCounter counter = {nq, 1};
    for (int i = 0; i < nq; ++i)
        positions[i] = static_cast<std::int16_t>(next_position(&counter));
    return true;
}

COEF_HOT
std::size_t twiddle_table_lines(int n)
{
    return n >= 4 ? 3 * static_cast<std::size_t>(n / 4) : 0;
}

// Rounding d once gives the Q integer nearest y, the exact value that d is
// the double nearest to, but where d is a midpoint of the Q grid.  The
// midpoints, (2k+1) / 2^(q_bits+1) for |k| < 2^q_bits, are doubles.  Were
// y and d on opposite sides of a midpoint m, or y = m, then m, a double no
// farther from y than d, would be the double nearest y, since that is
// unique: so d = m.  Hence when d is no midpoint, y and d lie strictly on
// the same side of every midpoint and round to the same Q integer (the
// saturation at 2^q_bits included); when d is one, y is not (the cosine
// and sine of a nonzero double are not rational), and the side of y
// against d decides, which the slow phase tells.
struct RunSides {
    const double* angles;
    bool sine;
};

static int side_of(const void* context, std::size_t index, double d)
{
    const RunSides* run = static_cast<const RunSides*>(context);
    return trig_side_of(run->angles[index], run->sine, d);
}

COEF_HOT
TwiddleTablesResult write_twiddle_tables(int n, double pi, CoefTableWriter* cosine_table, CoefTableWriter* sine_table)
{
    // The angle step divides by n, and a length beyond the count range
    // would overrun the position table: refused in every build.
    if (n == 0 || n < COUNT_MIN || n > COUNT_MAX)
        return TWIDDLE_TABLES_BAD_LENGTH;
    int nq = n / 4;
    // The positions come as each run needs them: no table of them is kept.
    PositionCounter counter = {nq, 1};
    double theta = (pi * 2.0) / n;
    // Within a row group the triple step comes before the double step.
    const double steps[3] = {theta, theta * 3.0, theta * 2.0};
    // The rows of a run of positions, rendered into each table at once.  32
    // rather than more keeps the frame small, so that the frames below it
    // reach fewer pages of the stack (with 64, the run at 1024 took 0.6
    // more page faults on average), at 1.6 % more instructions at 16384.
    constexpr int RUN = 32;
    double angles[3 * RUN];
    double cosines[3 * RUN];
    double sines[3 * RUN];
    const RunSides cosine_sides_of = {angles, false};
    const RunSides sine_sides_of = {angles, true};
    const CoefSides cosine_sides = {side_of, &cosine_sides_of};
    const CoefSides sine_sides = {side_of, &sine_sides_of};
    for (int first = 0; first < nq; first += RUN) {
        int count = nq - first < RUN ? nq - first : RUN;
        for (int j = 0; j < count; ++j) {
            double r = next_position(&counter);
            for (int k = 0; k < 3; ++k)
                angles[3 * j + k] = r * steps[k];
        }
        if (!trig_cos_sin_many(angles, 3 * count, cosines, sines))
            return TWIDDLE_TABLES_TRIG_FAILED;
        std::size_t lines = static_cast<std::size_t>(3 * count);
        // The values are cosines and sines, which every form holds: only a
        // halfway value's side can be refused.
        if (coef_table_add(cosine_table, cosines, lines, 1, &cosine_sides) != COEF_TABLE_WRITTEN ||
            coef_table_add(sine_table, sines, lines, 1, &sine_sides) != COEF_TABLE_WRITTEN)
            return TWIDDLE_TABLES_TRIG_FAILED;
    }
    return TWIDDLE_TABLES_WRITTEN;
}

// The natural tables' halfway values: the exact value's side against the
// double, from the exact values' table.
struct NaturalRun {
    int first;  // the k of the run's first line
    int n;
    bool sine;
};

static int natural_side_of(const void* context, std::size_t index, double d)
{
    const NaturalRun* run = static_cast<const NaturalRun*>(context);
    return natural_side(run->first + static_cast<int>(index), run->n, run->sine, d);
}

TwiddleTablesResult write_natural_tables(int n, CoefTableWriter* cosine_table, CoefTableWriter* sine_table)
{
    if (!natural_length(n))
        return TWIDDLE_TABLES_BAD_LENGTH;
    constexpr int RUN = 512;
    double cosines[RUN];
    double sines[RUN];
    NaturalRun cosine_run = {0, n, false};
    NaturalRun sine_run = {0, n, true};
    const CoefSides cosine_sides = {natural_side_of, &cosine_run};
    const CoefSides sine_sides = {natural_side_of, &sine_run};
    for (int first = 0; first < n; first += RUN) {
        int count = n - first < RUN ? n - first : RUN;
        for (int j = 0; j < count; ++j) {
            cosines[j] = natural_value(first + j, n, false);
            sines[j] = natural_value(first + j, n, true);
        }
        cosine_run.first = first;
        sine_run.first = first;
        std::size_t lines = static_cast<std::size_t>(count);
        if (coef_table_add(cosine_table, cosines, lines, 1, &cosine_sides) != COEF_TABLE_WRITTEN ||
            coef_table_add(sine_table, sines, lines, 1, &sine_sides) != COEF_TABLE_WRITTEN)
            return TWIDDLE_TABLES_TRIG_FAILED;
    }
    return TWIDDLE_TABLES_WRITTEN;
}
