// SPDX-License-Identifier: MIT
// The grading benchmark: what a run of `towers-play test` costs against
// the parts it cannot do without, and what `towers-play grade` costs a
// class. bench/README.md ("The grading run") says what each row is.
//
//   bench_grading [--towers PROGRAM] [--towers-play PROGRAM] [--rounds N]
//                 [--memory-rounds N] [--grade-rounds N] [--no-memory]
//                 [--no-grade]
//
// Prints Markdown tables on standard output, its progress on standard error.
#include "process.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ctime>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// What to run and how often. The two programs under test can be replaced on the command line; the
// solver and the floor program come from build-time macros alone, and parse() has no option for
// them.
struct Options {
    std::string towers = TOWERS_PROGRAM;
    std::string towersPlay = TOWERS_PLAY_PROGRAM;
    std::string solver = GRADING_SOLVER;
    std::string floor = GRADING_FLOOR;
    int rounds = 15;
    int memoryRounds = 3;
    int gradeRounds = 3;
    bool memory = true;
    bool grade = true;
};

// The class `grade` is measured with, as issue-sized as a class gets.
const int ClassSize = 30;
// Handed over as one argument to --disks, both for the single student's row and for the class, so
// that the sum measureGrade() compares with covers the same disk counts.
const char *const ClassCounts = "3,5,8";
// measureGrade() makes one row per entry in this order and later pairs row and entry by index.
const int ClassJobs[] = { 1, 4, 8 };

// One line of a table: measureRounds() calls run once a round and appends what it returns to
// samples, and the tables are worked out from the samples afterwards. The name is printed straight
// into a table cell, so it must not hold a '|'.
struct Row {
    std::string name;
    std::function<Measurement()> run;
    std::vector<Measurement> samples;
};

struct Figure {
    double median = 0;
    double least = 0;
    double most = 0;
};

// Takes its values by copy because it sorts them. With an odd count the median is a measured
// value: 9, 4, 5 gives 5. With an even count it is the mean of the middle two: 1, 2, 4, 9 gives 3.
Figure figureOf(std::vector<double> values)
{
    Figure figure;
    // Without samples the figure stays all zeros; going on would read front() and back() of an
    // empty vector.
    if (values.empty())
        return figure;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    figure.median = values.size() % 2 ? values[middle]
                                      : (values[middle - 1] + values[middle]) / 2;
    figure.least = values.front();
    figure.most = values.back();
    return figure;
}

Figure wallOf(const Row &row)
{
    std::vector<double> values;
    for (const Measurement &sample : row.samples)
        values.push_back(sample.wallMs);
    return figureOf(values);
}

Figure cpuOf(const Row &row)
{
    std::vector<double> values;
    for (const Measurement &sample : row.samples)
        values.push_back(sample.cpuMs);
    return figureOf(values);
}

Figure peakOf(const Row &row)
{
    std::vector<double> values;
    // The samples are in KiB and the table in MiB: 51200 becomes 50.
    for (const Measurement &sample : row.samples)
        values.push_back(double(sample.peakKiB) / 1024.0);
    return figureOf(values);
}

// Median first, then the range: 12.3, 11 and 15.2 with one decimal come out as "12.3 (11.0–15.2)".
std::string text(const Figure &figure, int decimals = 1)
{
    char buffer[96];
    snprintf(buffer, sizeof buffer, "%.*f (%.*f–%.*f)", decimals, figure.median, decimals,
             figure.least, decimals, figure.most);
    return buffer;
}

// Each distinct exit status once, in the order first seen: 0, 0, 1, 0 gives "0, 1". A single
// failed round thus stays visible beside medians that would hide it.
std::string statuses(const Row &row)
{
    std::vector<int> seen;
    for (const Measurement &sample : row.samples) {
        if (std::find(seen.begin(), seen.end(), sample.status) == seen.end())
            seen.push_back(sample.status);
    }
    std::string result;
    for (const int status : seen)
        result += (result.empty() ? "" : ", ") + std::to_string(status);
    return result;
}

// The line of a run's output that says how it went: the last that is not empty.
std::string lastLine(const std::string &output)
{
    // Trailing newlines are skipped first, then the newline before the line is looked for. For
    // "a\nb\n\n" end is 2 and start is 1, so the line is the one character at 2, "b". Output with
    // a single line has no earlier newline and is taken from 0.
    size_t end = output.find_last_not_of('\n');
    if (end == std::string::npos)
        return std::string();
    const size_t start = output.rfind('\n', end);
    std::string line = output.substr(start == std::string::npos ? 0 : start + 1,
                                     end - (start == std::string::npos ? 0 : start + 1) + 1);
    // The line goes into a Markdown table cell, where a '|' would start another column.
    std::replace(line.begin(), line.end(), '|', '/');
    return line;
}

// Every row once a round, each round starting one row further on, so that
// no row always follows the same one and a slow spell of the machine is
// spread over all of them.
void measureRounds(std::vector<Row> &rows, int rounds, const char *what)
{
    const size_t count = rows.size();
    for (int round = 0; round < rounds; ++round) {
        fprintf(stderr, "bench_grading: %s, round %d of %d\n", what, round + 1, rounds);
        for (size_t step = 0; step < count; ++step) {
            // With three rows, round 0 runs 0, 1, 2 and round 1 runs 1, 2, 0. The rows themselves
            // keep their places, which the TimedRow indices and the pairing with ClassJobs rely
            // on.
            Row &row = rows[(size_t(round) + step) % count];
            row.samples.push_back(row.run());
        }
    }
}

std::function<Measurement()> command(const std::vector<std::string> &arguments,
                                     Process::Watch watch = Process::Plain)
{
    // Captures copies, since the callers pass temporaries that are gone by the time
    // measureRounds() calls the function.
    return [arguments, watch] { return Process::run(arguments, watch); };
}

// The window's part is timed inside the floor program, from the window's
// fork to its port bound, and its CPU time is the window's alone.
std::function<Measurement()> windowFloor(const Options &options)
{
    return [options] {
        // The floor program's own times, which include making the namespaces, are replaced by the
        // two numbers it prints: "52340 81000" becomes 52.34 ms of wall time and 81 ms of CPU
        // time.
        Measurement measurement = Process::run({ options.floor, "window", options.towers });
        long long windowUs = 0;
        long long cpuUs = 0;
        // Unless both numbers can be read, the sample is marked with status 1, which then shows in
        // the table's last column; a number that was not read stays 0.
        if (sscanf(measurement.output.c_str(), "%lld %lld", &windowUs, &cpuUs) != 2)
            measurement.status = 1;
        measurement.wallMs = double(windowUs) / 1000.0;
        measurement.cpuMs = double(cpuUs) / 1000.0;
        return measurement;
    };
}

// Everything after "--" is the solver's command line, so its words must come last and stay
// separate arguments.
std::vector<std::string> testCommand(const Options &options, const std::string &disks,
                                     const std::vector<std::string> &solver)
{
    std::vector<std::string> arguments = { options.towersPlay, "test", "--disks", disks,
                                           "--window", options.towers, "--" };
    arguments.insert(arguments.end(), solver.begin(), solver.end());
    return arguments;
}

// Indices into the vector timedRows() returns. The order here must match the order there: a row
// added or moved in one place only would make printRatios() and measureGrade() read the wrong
// samples.
enum TimedRow { Namespaces, Window, PlayerStart, Nothing, OneDisk, OneToTen, ClassRuns };

std::vector<Row> timedRows(const Options &options)
{
    return {
        { "(i) the namespaces alone", command({ options.floor, "namespaces" }), {} },
        { "(ii) the window, headless, until its port is bound", windowFloor(options), {} },
        { "(iii) the player's own start (`towers-play --version`)",
          command({ options.towersPlay, "--version" }), {} },
        { "`test --disks 1 -- true`", command(testCommand(options, "1", { "true" })), {} },
        { "`test --disks 1`, a solver that plays one disk (RE1, MV02)",
          command(testCommand(options, "1", { options.solver, "1" })), {} },
        { "`test --disks 1-10`, the fast solver",
          command(testCommand(options, "1-10", { options.solver, "{}" })), {} },
        { std::string("`test --disks ") + ClassCounts + "`, the fast solver (one student of the class)",
          command(testCommand(options, ClassCounts, { options.solver, "{}" })), {} },
    };
}

void printTimed(const std::vector<Row> &rows)
{
    printf("| what | wall, ms | CPU (user+sys of the tree), ms | exit status |\n"
           "|---|---|---|---|\n");
    for (const Row &row : rows)
        printf("| %s | %s | %s | %s |\n", row.name.c_str(), text(wallOf(row)).c_str(),
               text(cpuOf(row)).c_str(), statuses(row).c_str());
    printf("\n");
}

// Divides medians by medians, rather than taking the median of per-round ratios: a run of 120 ms
// over a floor of 100 ms prints 1.20. Both floors must be above zero.
void printRatio(const char *name, const Row &run, double floorWall, double floorCpu)
{
    const double wall = wallOf(run).median;
    const double cpu = cpuOf(run).median;
    printf("| %s | %.1f | %.1f | **%.2f** | %.1f | %.1f | %.2f |\n", name, wall, floorWall,
           wall / floorWall, cpu, floorCpu, cpu / floorCpu);
}

// Needs rows that measureRounds() has already filled, as a row without samples counts as 0 in the
// floor.
void printRatios(const std::vector<Row> &rows)
{
    const double nsWall = wallOf(rows[Namespaces]).median;
    const double windowWall = wallOf(rows[Window]).median;
    const double startWall = wallOf(rows[PlayerStart]).median;
    const double nsCpu = cpuOf(rows[Namespaces]).median;
    const double windowCpu = cpuOf(rows[Window]).median;
    const double startCpu = cpuOf(rows[PlayerStart]).median;
    const double oneWall = nsWall + windowWall + startWall;
    const double oneCpu = nsCpu + windowCpu + startCpu;
    printf("The floor of a 1-disk run is (i) + (ii) + (iii); of a run of 1 to 10 disks, "
           "(iii) + 10 × ((i) + (ii)) (the moves themselves not counted). Medians.\n\n"
           "| run | wall, ms | floor, ms | run / floor | CPU, ms | floor CPU, ms | CPU / floor |\n"
           "|---|---|---|---|---|---|---|\n");
    printRatio("`test --disks 1 -- true`", rows[Nothing], oneWall, oneCpu);
    printRatio("`test --disks 1`, one disk played", rows[OneDisk], oneWall, oneCpu);
    // The player starts once however many disk counts it tests, while the namespaces and the
    // window are made anew for each of the ten. With 5, 40 and 3 ms for (i), (ii) and (iii) the
    // floor is 3 + 10 × 45 = 453 ms.
    printRatio("`test --disks 1-10`, the fast solver", rows[OneToTen],
               startWall + 10 * (nsWall + windowWall), startCpu + 10 * (nsCpu + windowCpu));
    printf("\n");
}

// Uses rows and rounds of its own because these runs are traced: their wall times are printed here
// but kept out of the timed table and its ratios. The two runs set one move against 2^18 - 1 =
// 262,143, which shows whether memory grows with the length of the game.
void measureMemory(const Options &options)
{
    std::vector<Row> rows = {
        { "`test --disks 1`, one disk played",
          command(testCommand(options, "1", { options.solver, "1" }), Process::PeakMemory), {} },
        { "`test --disks 18`, the fast solver (262,143 moves)",
          command(testCommand(options, "18", { options.solver, "18" }), Process::PeakMemory),
          {} },
    };
    measureRounds(rows, options.memoryRounds, "peak memory");
    printf("## The player's own peak resident memory\n\n"
           "VmHWM of the towers-play process alone, read at its exit stop (it is traced "
           "for its own exit, its children are not); %d rounds, alternating.\n\n"
           "| run | peak RSS, MiB | wall, ms | exit status | its last line |\n"
           "|---|---|---|---|---|\n",
           options.memoryRounds);
    // front() needs at least one sample in each row; count() sees to that by refusing fewer than
    // one round. The last line shown is the first round's.
    for (const Row &row : rows)
        printf("| %s | %s | %s | %s | %s |\n", row.name.c_str(), text(peakOf(row), 2).c_str(),
               text(wallOf(row), 0).c_str(), statuses(row).c_str(),
               lastLine(row.samples.front().output).c_str());
    printf("\n");
}

// The class: ClassSize copies of the fast solver, each run as a student's
// solver is, with the count as its argument. Copies, not links: a run
// shows its solver the folder it was handed in, and nothing a link there
// names elsewhere.
std::vector<std::string> makeClass(const Options &options, std::string *folder)
{
    // mkdtemp() writes the chosen name over the X's, so this has to be a writable array.
    char pattern[] = "/tmp/bench-grading-XXXXXX";
    if (!mkdtemp(pattern)) {
        perror("bench_grading: mkdtemp");
        exit(1);
    }
    *folder = pattern;
    std::vector<std::string> solvers;
    for (int student = 1; student <= ClassSize; ++student) {
        char name[32];
        snprintf(name, sizeof name, "/s%02d", student);
        solvers.push_back(*folder + name);
        // With an error_code the copy reports its failure here instead of throwing.
        std::error_code error;
        std::filesystem::copy_file(options.solver, solvers.back(), error);
        if (error) {
            fprintf(stderr, "bench_grading: cannot copy %s: %s\n", options.solver.c_str(),
                    error.message().c_str());
            exit(1);
        }
    }
    return solvers;
}

// Takes the single student's row already measured by the timed rounds and uses its median as the
// yardstick for the class. The copies are made once and shared by the rows for every job count.
void measureGrade(const Options &options, const Row &oneStudent)
{
    printf("## Grading a class: `towers-play grade`\n\n");
    const Measurement help = Process::run({ options.towersPlay, "grade", "--help" });
    // A player without the command may still answer --help, with its
    // general help: the command is there when its own option is listed.
    if (help.status != 0 || help.output.find("--jobs") == std::string::npos) {
        printf("grade not available (`towers-play grade --help` exits with status %d%s).\n\n",
               help.status, help.status == 0 ? " and lists no --jobs" : "");
        return;
    }
    std::string folder;
    const std::vector<std::string> solvers = makeClass(options, &folder);
    std::vector<Row> rows;
    for (const int jobs : ClassJobs) {
        std::vector<std::string> arguments = { options.towersPlay, "grade", "--disks",
                                               ClassCounts, "--jobs", std::to_string(jobs) };
        // The option is passed only to a player whose help lists it, so one without it can still
        // be measured.
        if (help.output.find("--window") != std::string::npos)
            arguments.insert(arguments.end(), { "--window", options.towers });
        arguments.insert(arguments.end(), solvers.begin(), solvers.end());
        rows.push_back({ "--jobs " + std::to_string(jobs), command(arguments), {} });
    }
    measureRounds(rows, options.gradeRounds, "grade");
    // The copies go first, because rmdir() removes only an empty folder.
    for (const std::string &solver : solvers)
        unlink(solver.c_str());
    rmdir(folder.c_str());

    // What the class would take one student after another: at a median of 500 ms, 30 × 500 = 15000
    // ms.
    const double sum = ClassSize * wallOf(oneStudent).median;
    printf("%d solvers × %s disks (the fast solver, copied %d times), %d rounds, alternating. "
           "The sum of its runs is %d × the median of `test --disks %s` above: %.0f ms.\n\n"
           "| jobs | wall, ms | CPU, ms | sum of runs / jobs, ms | wall / (sum / jobs) | exit "
           "status | its last line |\n|---|---|---|---|---|---|---|\n",
           ClassSize, ClassCounts, ClassSize, options.gradeRounds, ClassSize, ClassCounts, sum);
    for (size_t index = 0; index < rows.size(); ++index) {
        const Row &row = rows[index];
        // The time if the jobs split that sum perfectly. Of 15000 ms, 4 jobs leave 3750 ms each,
        // and a measured 4500 ms prints as 1.20; the nearer to 1, the less is lost to sharing the
        // machine.
        const double share = sum / ClassJobs[index];
        printf("| %d | %s | %s | %.0f | %.2f | %s | %s |\n", ClassJobs[index],
               text(wallOf(row), 0).c_str(), text(cpuOf(row), 0).c_str(), share,
               wallOf(row).median / share, statuses(row).c_str(),
               lastLine(row.samples.front().output).c_str());
    }
    printf("\n");
}

std::string loadAverage()
{
    FILE *file = fopen("/proc/loadavg", "re");
    char line[128] = "";
    if (file) {
        if (!fgets(line, sizeof line, file))
            line[0] = '\0';
        fclose(file);
    }
    std::string text(line);
    // Cuts at the third space, keeping the three averages: "0.52 0.58 0.59 1/467 12345" gives
    // "0.52 0.58 0.59". If nothing was read, each failed find() returns npos, npos + 1 wraps to 0,
    // and the result is an empty string.
    return text.substr(0, text.find(' ', text.find(' ', text.find(' ') + 1) + 1));
}

void printHeader(const Options &options)
{
    char date[64];
    const time_t now = time(nullptr);
    // gmtime() is what makes the literal "UTC" in the format true.
    strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", gmtime(&now));
    const Measurement version = Process::run({ options.towersPlay, "--version" });
    printf("## The grading run\n\n%s, %ld cores, load average %s at the start. "
           "towers-play: `%s` (%s); towers: `%s`.\n\n",
           date, sysconf(_SC_NPROCESSORS_ONLN), loadAverage().c_str(), options.towersPlay.c_str(),
           lastLine(version.output).c_str(), options.towers.c_str());
}

// Never returns, which count() and parse() rely on: neither has a path for going on after a bad
// argument.
[[noreturn]] void usage()
{
    fprintf(stderr, "usage: bench_grading [--towers PROGRAM] [--towers-play PROGRAM] "
                    "[--rounds N] [--memory-rounds N] [--grade-rounds N] [--no-memory] "
                    "[--no-grade]\n");
    exit(2);
}

int count(const char *text)
{
    char *end = nullptr;
    const long value = strtol(text, &end, 10);
    // The whole text must be a number from 1 to 1000: "" leaves end at the start, "15x" leaves it
    // at the 'x', and a number too large for a long is clamped by strtol() and fails the upper
    // bound.
    if (end == text || *end || value < 1 || value > 1000)
        usage();
    return int(value);
}

Options parse(int argc, char *argv[])
{
    Options options;
    for (int index = 1; index < argc; ++index) {
        const std::string option = argv[index];
        // An option that needs a value but stands last matches none of the valued branches and
        // ends in usage(). Otherwise ++index takes the value, so the loop does not read it as an
        // option; when an option is repeated the last one wins.
        const bool valued = index + 1 < argc;
        if (option == "--towers" && valued)
            options.towers = argv[++index];
        else if (option == "--towers-play" && valued)
            options.towersPlay = argv[++index];
        else if (option == "--rounds" && valued)
            options.rounds = count(argv[++index]);
        else if (option == "--memory-rounds" && valued)
            options.memoryRounds = count(argv[++index]);
        else if (option == "--grade-rounds" && valued)
            options.gradeRounds = count(argv[++index]);
        else if (option == "--no-memory")
            options.memory = false;
        else if (option == "--no-grade")
            options.grade = false;
        else
            usage();
    }
    return options;
}

} // namespace

int main(int argc, char *argv[])
{
    const Options options = parse(argc, argv);
    // Comes before any round so that the load average it prints is not yet raised by the
    // benchmark's own runs.
    printHeader(options);
    std::vector<Row> rows = timedRows(options);
    // Everything below reads these samples: both tables, and measureGrade() through the ClassRuns
    // row.
    measureRounds(rows, options.rounds, "runs and floor");
    printf("%d rounds, the rows taking turns; each figure the median and, in brackets, the "
           "range of the rounds.\n\n",
           options.rounds);
    printTimed(rows);
    printRatios(rows);
    if (options.memory)
        measureMemory(options);
    if (options.grade)
        measureGrade(options, rows[ClassRuns]);
    printf("Load average %s at the end.\n", loadAverage().c_str());
    // Failed runs do not change this status; they show in the tables' exit status columns.
    return 0;
}
