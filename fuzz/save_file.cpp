// Reads arbitrary bytes as a whole save file from memory, then uses and writes what came out.

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/core/io/TScFile.h"
#include "game/app/data/PackProgress.h"
#include "game/app/data/PersistentData.h"
#include "game/app/data/Profile.h"
#include "game/app/data/ScoreTable.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20))
        return 0;
    // No file: nothing is ever saved, the defaults stand until the bytes are read.
    PersistentData* save = PersistentData::create(nullptr, nullptr);
    if (!save)
        return 0;
    // The extra byte keeps the buffer from being zero-sized when the input is empty.
    uint8_t* copy = new uint8_t[size + 1];
    if (size)
        std::memcpy(copy, data, size);
    TScFile* file = TScFile::openMemory("save.dat", copy, static_cast<int32_t>(size));
    // Without a file the buffer still belongs to this function and is freed here; once opened, it
    // is left to the file.
    if (!file) {
        delete[] copy;
        delete save;
        return 0;
    }
    // The result is not looked at: the steps below run on whatever state the read left, complete
    // or partial.
    save->read(file);
    file->close();

    for (int32_t slot = 0; slot < PersistentData::kProfileCount; ++slot) {
        Profile* profile = save->getProfile(slot);
        (void)std::strlen(profile->getName());
        uint32_t value = 0;
        profile->getRecord(makeRecordKey(0, RECORD_BEST_LAP, profile->getCurrentPack()), &value);
        if (PackProgress* progress = profile->findPackProgress(profile->getCurrentPack())) {
            uint8_t state[PackProgress::kDriverStateBytes];
            // Runs one step outside the range at both ends: with 3 drivers, n goes through -1, 0,
            // 1, 2 and 3.
            for (int32_t n = -1; n <= progress->getDriverCount(); ++n) {
                progress->getDriverState(n, state);
                progress->addDriverStuntPoints(n, 1);
                (void)progress->getDriverCar(n);
            }
            // The mask brings the car number from the data into 0 to 255, so -1 becomes 255.
            progress->setCarFlag(progress->getChampionshipCar() & 0xFF, 1, true);
        }
    }
    UnlockStore::setCarFlag(save, 1, 7, 3, true);
    ScoreTable* table =
        save->getScoreTables()->getTable(makeRecordKey(0, RECORD_BEST_LAP, 1), 0xFFFFFFFFu, 5, "-");
    if (table)
        table->insert(1000, "fuzz", scoreLowerIsBetter);
    // Writing comes after the changes above, so the altered state is serialised too, and the null
    // device leaves no file behind.
    TScFile* sink = TScFile::open("/dev/null", "wb", TSC_FILE_SOURCE_HOST);
    if (sink) {
        save->write(sink);
        sink->close();
    }
    delete save;
    return 0;
}
