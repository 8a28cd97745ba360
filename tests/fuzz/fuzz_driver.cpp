// Runs every fuzz entry without libFuzzer (g++ has none): first the seed files, then inputs made
// from them by a fixed-seed mutator, bounded by a count and a time limit. Fails on the first input
// that gives anything but a record, ParseError or ApiException.

#include "core/json/json.h"
#include "fuzz/fuzz_targets.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>

using namespace lumora;

namespace {

// A xorshift generator with a fixed start, so the same seed files give the same sequence of inputs
// in each run. The state must never be 0, as shifts and xors would keep it there.
struct Rng
{
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Gives 0 to n - 1. For n = 0 it returns 0 without drawing a number, so callers must still
    // check for empty containers before they index.
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }
};

// Fragments near the edges of what a reader accepts, such as integers at and just past the 64-bit
// limits, impossible dates and blank strings. randomValue() parses them, while mutateBytes()
// pastes them in as raw text.
const std::vector<QByteArray> &tokens()
{
    static const std::vector<QByteArray> list{
        "null", "true", "false", "0", "-0", "1", "-1", "1.5", "0.004", "1e308", "-1e308", "1e-320",
        "9223372036854775807", "9223372036854775808", "-9223372036854775809", "18446744073709551616",
        "\"\"", "\"   \"", "\"1\"", "\"abc\"", "\"kart\"", "\"owner\"", "\"dogrulama\"", "\"2025-03-07\"",
        "\"2025-13-01\"", "\"2025-03-07T24:00\"", "\"2025-03\"", "\"+275760-09-13\"", "\"\\u0000\"",
        "\"\\ud800\"", "\"\xc5\x9f\"", "[]", "{}", "[{}]", "[1]", "{\"id\":1}", "{\"text\":\"x\",\"tone\":\"err\"}",
    };
    return list;
}

// A random value of a random kind, for replacing a member of a seed.
Json randomValue(Rng &rng)
{
    const QByteArray token = tokens()[rng.below(tokens().size())];
    const std::optional<Json> value = json::parse(token);
    // A fragment the parser refuses becomes a default Json value, so the caller gets a value in
    // either case.
    return value ? *value : Json();
}

// Replaces, inserts or removes one member somewhere inside the value.
void mutateTree(Json &value, Rng &rng, int depth = 0)
{
    // Plain values and empty containers have no member to pick, so they are replaced whole. The
    // same happens below depth 6, which bounds the recursion.
    if ((!value.is_object() && !value.is_array()) || value.empty() || depth > 6) {
        value = randomValue(rng);
        return;
    }
    const std::size_t index = rng.below(value.size());
    auto it = value.begin();
    std::advance(it, static_cast<std::ptrdiff_t>(index));
    // Four equally likely cases: replace the chosen member, remove it, add one beside it, or go
    // one level down and choose again there.
    switch (rng.below(4)) {
    case 0:
        *it = randomValue(rng);
        break;
    case 1:
        value.erase(it);
        break;
    case 2:
        // An object gets a new key made from the chosen one, so "id" leads to "id_", a field close
        // to a known name; an array grows at its end.
        if (value.is_object())
            value[it.key() + "_"] = randomValue(rng);
        else
            value.push_back(randomValue(rng));
        break;
    default:
        mutateTree(*it, rng, depth + 1);
        break;
    }
}

QByteArray mutateBytes(QByteArray bytes, Rng &rng, const std::vector<QByteArray> &seeds)
{
    // One to four changes, each made to the result of the one before. `bytes` is a copy, so the
    // seed stays as it was.
    const int rounds = 1 + static_cast<int>(rng.below(4));
    for (int r = 0; r < rounds; ++r) {
        // A position within the bytes, or 0 when an earlier round has emptied them; insertion
        // still works then.
        const qsizetype pos = bytes.isEmpty() ? 0 : static_cast<qsizetype>(rng.below(static_cast<std::size_t>(bytes.size())));
        switch (rng.below(6)) {
        case 0:
            if (!bytes.isEmpty())
                bytes[pos] = static_cast<char>(rng.next());
            break;
        case 1:
            bytes.insert(pos, tokens()[rng.below(tokens().size())]);
            break;
        case 2:
            // Removes 0 to 15 bytes; QByteArray stops at the end when fewer are left.
            bytes.remove(pos, static_cast<qsizetype>(rng.below(16)));
            break;
        case 3:
            bytes.truncate(pos);
            break;
        case 4: {
            const QByteArray &other = seeds[rng.below(seeds.size())];
            // Splices in up to 63 bytes from a random place in a seed, which may be the same one,
            // so parts of different records get mixed.
            const qsizetype from = other.isEmpty() ? 0 : static_cast<qsizetype>(rng.below(static_cast<std::size_t>(other.size())));
            bytes.insert(pos, other.mid(from, static_cast<qsizetype>(rng.below(64))));
            break;
        }
        default:
            // A run of 1 to 700 identical opening brackets, to reach the parser's handling of deep
            // nesting.
            bytes.insert(pos, QByteArray(static_cast<qsizetype>(1 + rng.below(700)), rng.below(2) ? '[' : '{'));
            break;
        }
    }
    return bytes;
}

} // namespace

// Exit codes: 0 when all inputs passed, 1 at the first unexpected exception, 2 when the seed
// folder is not given or yields no seeds.
int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <seed folder>\n", argv[0]);
        return 2;
    }
    // Both limits bound only the mutated inputs. The seeds are run in full whatever the values,
    // and a limit of 0 leaves it at them.
    const long long maxInputs = std::getenv("LUMORA_FUZZ_INPUTS") ? std::atoll(std::getenv("LUMORA_FUZZ_INPUTS")) : 40000;
    const long long maxSeconds = std::getenv("LUMORA_FUZZ_SECONDS") ? std::atoll(std::getenv("LUMORA_FUZZ_SECONDS")) : 20;

    std::vector<QByteArray> seeds;
    const QDir dir(QString::fromLocal8Bit(argv[1]));
    // Sorted by name, because the generator picks seeds by index and another order would give
    // other inputs. A file that cannot be opened is left out.
    for (const QString &file : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(file));
        if (f.open(QIODevice::ReadOnly))
            seeds.push_back(f.readAll());
    }
    // The loop below indexes into the seeds and needs at least one.
    if (seeds.empty()) {
        std::fprintf(stderr, "no seed files in %s\n", argv[1]);
        return 2;
    }

    std::map<fuzz::Outcome, long long> outcomes;
    long long inputs = 0;
    const auto feed = [&](const QByteArray &input) {
        // Counts an input once, though it goes through every target.
        ++inputs;
        for (const std::string &target : fuzz::targetNames()) {
            try {
                ++outcomes[fuzz::runTarget(target, reinterpret_cast<const std::uint8_t *>(input.constData()),
                                           static_cast<std::size_t>(input.size()))];
            } catch (const std::exception &e) {
                // Printed as hex, since a mutated input may hold bytes that a terminal would
                // swallow; the line is enough to rebuild it.
                std::fprintf(stderr, "target %s threw %s on input (hex): %s\n", target.c_str(), e.what(),
                             input.toHex().constData());
                std::exit(1);
            }
        }
    };

    for (const QByteArray &seed : seeds)
        feed(seed);

    Rng rng;
    QElapsedTimer clock;
    clock.start();
    // The time runs from after the seeds. With 10 seeds and the default limit, up to 39,990
    // mutated inputs follow, fewer if 20 seconds pass first.
    while (inputs < maxInputs && clock.elapsed() < maxSeconds * 1000) {
        const QByteArray &seed = seeds[rng.below(seeds.size())];
        // Half of the tries edit the parsed tree, which stays well-formed and so gets past the
        // parser to the readers. The other half, and seeds that are not JSON, have their bytes
        // changed instead, which exercises the parser too.
        if (rng.below(2) == 0) {
            if (std::optional<Json> tree = json::parse(seed)) {
                const int edits = 1 + static_cast<int>(rng.below(3));
                for (int i = 0; i < edits; ++i)
                    mutateTree(*tree, rng);
                feed(json::dump(*tree));
                continue;
            }
        }
        feed(mutateBytes(seed, rng, seeds));
    }

    // Outcomes are counted per input and target, so the four counts add up to inputs × entries. A
    // kind that never occurred reads as 0.
    std::printf("%lld inputs (%zu seeds) through %zu entries in %lld ms: %lld records, %lld ParseError, "
                "%lld ApiException, %lld not JSON\n",
                inputs, seeds.size(), fuzz::targetNames().size(), static_cast<long long>(clock.elapsed()),
                outcomes[fuzz::Outcome::record], outcomes[fuzz::Outcome::parseError],
                outcomes[fuzz::Outcome::apiError], outcomes[fuzz::Outcome::notJson]);
    return 0;
}
