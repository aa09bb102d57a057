#pragma once

#include "topics/TopicTable.h"

#include <filesystem>
#include <memory>

class ByteWriter;

// One save of the topic table in two halves, so that the slow half can run
// on another thread without a copy of the table: the constructor writes the
// table into a temporary file beside the data file (the thread that owns
// the table runs it, and the table may change as soon as it returns);
// Finish flushes that file to the disk and renames it over the data file,
// from any thread. Until Finish succeeds the data file stays as it was, and
// a writer destroyed unfinished removes its temporary file.
//
// When the data file is a symbolic link, its target is what gets replaced
// (in the target's own folder), and the link stays. The new file gets the
// old one's permissions.
class TopicFileWriter {
public:
    // Raises FileError when the temporary file cannot be made or written.
    TopicFileWriter(const TopicArray& Topics, const std::filesystem::path& file);
    ~TopicFileWriter();
    TopicFileWriter(const TopicFileWriter&) = delete;
    TopicFileWriter& operator=(const TopicFileWriter&) = delete;

    // Raises FileError when the file cannot be flushed or put in place.
    void Finish();

private:
    std::filesystem::path target; // the file the data really lives in
    std::filesystem::path temp;
    std::unique_ptr<ByteWriter> stream;
    bool finished = false;
};
