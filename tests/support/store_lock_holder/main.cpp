// Another program holding a store's write lock, for tests of what a write does meanwhile: it takes the lock as a
// writer does (an immediate transaction), prints "held", and keeps the lock until its standard input closes.
//   store_lock_holder <store file>
// Status: 0 once it let go, 1 when it could not take the lock, 2 on a wrong command line.
#include <sqlite3.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: store_lock_holder <store file>\n", stderr);
        return 2;
    }
    sqlite3* db = nullptr;
    const int opened = sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr);
    // The store's own writers may hold the lock for a moment when this one comes.
    if (opened == SQLITE_OK) sqlite3_busy_timeout(db, 30'000);
    if (opened != SQLITE_OK || sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "store_lock_holder: %s\n", sqlite3_errmsg(db));
        sqlite3_close(db);
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}
