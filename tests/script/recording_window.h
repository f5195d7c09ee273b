#pragma once
// A ScriptWindow that records what the script did to the dialog and answers
// the TempMode question from a scripted value.
#include <string>
#include <vector>

#include "script/script.h"

struct RecordingWindow : ScriptWindow {
    std::vector<std::string> events;  // "caption X", "destination X", "choice X", "ask Q|C", "end N", "hide", "show"
    bool answer = true;
    bool visible = true;

    void setCaption(const char* text) override { events.push_back(std::string("caption ") + text); }
    void setDestination(const char* text) override { events.push_back(std::string("destination ") + text); }
    void addDestinationChoice(const char* text) override { events.push_back(std::string("choice ") + text); }
    bool askYesNo(const char* question, const char* caption) override {
        events.push_back(std::string("ask ") + question + "|" + caption);
        return answer;
    }
    void endDialog(int result) override { events.push_back("end " + std::to_string(result)); }
    bool hide() override {
        events.push_back("hide");
        return visible;
    }
    void show() override { events.push_back("show"); }
};
