/*
 * Keeps the topic table's records in step with their positions: each function that appends or
 * removes a record also sets the Index values this affects. The check functions only zero
 * Countdown, which makes a topic due at the next tick.
 */
#include "topics/TopicTable.h"

#include <utility>

void AddTopic(TopicArray& Topics, std::string Name, std::string Description, std::string Url) {
    TopicTable& topic = Topics.emplace_back();
    topic.Index = static_cast<int32_t>(Topics.size() - 1);
    topic.Name = std::move(Name);
    topic.Description = std::move(Description);
    topic.Url = std::move(Url);
    topic.State = tsRead;
    topic.Flag = 1;
    topic.LastLength = 0;
    topic.Countdown = 0;
    topic.CheckCount = 0;
}

void AddLoadedTopic(TopicArray& Topics, TopicTable topic) {
    // The size is read before the append, so with three topics the new one gets Index 3.
    topic.Index = static_cast<int32_t>(Topics.size());
    topic.CheckCount = 0;
    Topics.push_back(std::move(topic));
}

void RemoveTopic(TopicArray& Topics, int Position) {
    if (Position < 0 || static_cast<size_t>(Position) >= Topics.size()) {
        return;
    }
    Topics.erase(Topics.begin() + Position);
    // Removing position 1 of four turns the old 2 and 3 into 1 and 2.
    for (size_t i = static_cast<size_t>(Position); i < Topics.size(); ++i) {
        Topics[i].Index = static_cast<int32_t>(i);
    }
}

void CheckTopicNow(TopicArray& Topics, int Position) {
    if (Position >= 0 && static_cast<size_t>(Position) < Topics.size()) {
        Topics[static_cast<size_t>(Position)].Countdown = 0;
    }
}

void CheckAllTopicsNow(TopicArray& Topics) {
    for (TopicTable& topic : Topics) {
        topic.Countdown = 0;
    }
}
