/*
 * Builds a mailbox of invented mail as JSON messages, driven by one random generator started from
 * the given seed. Each round of the main loop draws a sender, a topic, an age and a folder, and
 * may add a reply by the owner and an answer to it. Four snoozed messages and three scheduled
 * sends follow. Every draw moves the same generator on, so adding, removing or reordering one
 * changes all that is generated after it. Times are relative to now_ms, and messages come out in
 * the order made, not sorted by time.
 */
#include "fake_service/demo_mailbox.hpp"

#include <fmt/format.h>

#include <array>
#include <random>
#include <string_view>
#include <vector>

#include "fake_service/world.hpp"

namespace fake_service {
namespace {

using nlohmann::json;

struct Person {
  const char* name;
  const char* address;
};

// The first 16 entries are individuals; the snoozed and scheduled mail below picks from those
// alone, so a new business sender belongs after them. The size is written out: with fewer entries
// than 24 the rest would hold null pointers, which the code below turns into strings.
constexpr std::array<Person, 24> kPeople{{
    {"Bruno Keller", "bruno@partner.example"},
    {"Grace Hopper", "grace@acme.example"},
    {"Lena Fischer", "lena.fischer@northwind.example"},
    {"Omar Haddad", "omar@haddad-design.example"},
    {"Priya Raman", "priya@acme.example"},
    {"Tomás Ortega", "tomas@ortega.example"},
    {"Yuki Tanaka", "yuki.tanaka@kitsune.example"},
    {"Mara Novak", "mara@novak-law.example"},
    {"Jonas Berg", "jonas.berg@fjord.example"},
    {"Chloé Martin", "chloe@atelier.example"},
    {"Sam Okafor", "sam@okafor.example"},
    {"Elena Rossi", "elena.rossi@trattoria.example"},
    {"Finn Larsen", "finn@larsen.example"},
    {"Aisha Bello", "aisha@bello-ventures.example"},
    {"Noah Weber", "noah.weber@acme.example"},
    {"Ingrid Dahl", "ingrid@dahl.example"},
    {"Supplies Billing", "billing@supplies.example"},
    {"Northwind Travel", "trips@northwind-travel.example"},
    {"City Library", "notices@library.example"},
    {"Ornevo Team", "team@ornevo.example"},
    {"Design Weekly", "digest@designweekly.example"},
    {"Harbor Bank", "statements@harborbank.example"},
    {"Dr. Silva's Practice", "appointments@silva-clinic.example"},
    {"Mum", "mum@family.example"},
}};

// A subject may hold "{n}", which fill() replaces with a number. A null label means that mail on
// this topic gets none.
struct Topic {
  const char* subject;
  const char* body;
  const char* label;  // or nullptr
};

constexpr std::array<Topic, 30> kTopics{{
    {"Quarterly figures", "Here are the numbers for the quarter. Revenue is up a little, costs are flat.",
     "Work"},
    {"Launch checklist", "I went through the list again and ticked what is done. Two items are still open.",
     "Work"},
    {"Design review on Thursday",
     "Can we move the review to Thursday at ten? The mock-ups will be ready by then.", "Work"},
    {"Contract draft", "Attached is the draft. Please look at sections 4 and 7 before we sign.", "Work"},
    {"Hiring update", "We have three strong candidates for the role. Interviews are next week.", "Work"},
    {"Budget for next year", "A first cut of the budget. Travel and tools are the biggest lines.", "Finance"},
    {"Invoice {n}", "Please find the invoice attached. Payment is due within 30 days.", "Finance"},
    {"Your monthly statement", "Your statement for last month is ready to view.", "Finance"},
    {"Expense report", "I submitted the expense report for the conference trip.", "Finance"},
    {"Flight confirmation", "Your flight is confirmed. Check-in opens 24 hours before departure.", "Travel"},
    {"Hotel booking", "Your room is booked for three nights. Breakfast is included.", "Travel"},
    {"Train tickets for the offsite", "I booked the train for everyone. Seats are in coach 5.", "Travel"},
    {"Dinner on Saturday?", "We are thinking of the little Italian place. Are you in?", "Family"},
    {"Photos from the weekend", "A few photos from the lake. The light was lovely.", "Family"},
    {"Birthday plans", "Shall we do something small this year? Ideas welcome.", "Family"},
    {"Reading list", "A few articles I liked this week, in no particular order.", nullptr},
    {"Weekly digest", "The best of design this week: type, colour and a few tools worth a look.", nullptr},
    {"Your books are due", "Two of your books are due back on Friday. You can renew them online.", nullptr},
    {"Appointment reminder", "This is a reminder of your appointment next Tuesday at 9:30.", nullptr},
    {"Coffee next week?", "It has been a while. Coffee next week, maybe Wednesday?", nullptr},
    {"Partnership idea", "We would love to explore working together on the spring campaign.", "Work"},
    {"Notes from today's call", "Quick notes: timeline agreed, owners named, next call in two weeks.",
     "Work"},
    {"Access to the shared drive", "I added you to the shared drive. Let me know if anything is missing.",
     nullptr},
    {"Conference talk accepted", "Good news: the talk was accepted. Slides are due a week before.", "Work"},
    {"Office move", "The move is planned for the last weekend of the month. Please pack your desk.", nullptr},
    {"Feedback on the proposal", "Overall it reads well. A few comments inline, mostly on scope.", "Work"},
    {"Tax documents", "Your tax documents for the year are available.", "Finance"},
    {"Renewal notice", "Your subscription renews next month. No action is needed.", "Finance"},
    {"Sprint retrospective", "What went well, what did not, and what we try next.", "Work"},
    {"Garden club", "The next meeting is at the community hall. Bring seedlings to swap.", "Family"},
}};

constexpr std::array<const char*, 6> kReplies{
    {"Thanks, that works for me.", "Sounds good. I will send the details tomorrow.",
     "Could we do it a day later?", "Looks great, thank you!",
     "I have a few questions; let us talk on Monday.", "Done. Let me know if you need anything else."}};

// These names must cover each label used in kTopics, because messages refer to a label by its
// name.
const json kLabels = json::array({{{"name", "Work"}, {"color", "#3b82f6"}},
                                  {{"name", "Finance"}, {"color", "#16a34a"}},
                                  {{"name", "Travel"}, {"color", "#f59e0b"}},
                                  {{"name", "Family"}, {"color", "#db2777"}}});

constexpr std::int64_t kDayMs = 86'400'000;

// Replaces the first "{n}" with a number padded to three digits: "Invoice {n}" with n = 7 becomes
// "Invoice 2026-007". Text without the placeholder comes back unchanged.
std::string fill(std::string_view text, int n) {
  std::string out(text);
  if (auto at = out.find("{n}"); at != std::string::npos) out.replace(at, 3, fmt::format("2026-{:03}", n));
  return out;
}

// A small attachment of the kind the topic would bring.
json attachment_for(std::mt19937& rng, int n) {
  // Text kinds carry their bytes in "content"; the image is binary and so goes in "contentBase64".
  switch (rng() % 3) {
    case 0:
      return {{"filename", fmt::format("figures-{}.csv", n)},
              {"contentType", "text/csv"},
              {"content", "month,total\njanuary,41\nfebruary,38\nmarch,47\n"}};
    case 1:
      return {{"filename", fmt::format("notes-{}.txt", n)},
              {"contentType", "text/plain"},
              {"content", "Notes\n\n- agreed on the timeline\n- owners named\n"}};
    default:
      // A 1 x 1 PNG.
      return {{"filename", fmt::format("photo-{}.png", n)},
              {"contentType", "image/png"},
              {"contentBase64",
               "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJgg"
               "g=="}};
  }
}

}  // namespace

// The count is a minimum for the main loop, not the final size. A round adds one to three
// messages, so the loop ends with count to count + 2, and the seven fixed ones come on top: a
// count of 100 gives 107 to 109 messages.
DemoMailbox make_demo_mailbox(const std::string& address, const std::string& owner_name, std::size_t count,
                              std::int64_t now_ms, std::uint32_t seed) {
  DemoMailbox box;
  box.labels = kLabels;
  std::mt19937 rng(seed);
  // An index from 0 to n - 1; n must not be zero.
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  // True for about the given share of calls: chance(30) holds when the draw from 0 to 99 is below
  // 30.
  const auto chance = [&](int percent) { return static_cast<int>(rng() % 100) < percent; };
  int n = 0;
  // Takes the message by value, so the caller's copy stays without an id and can be reused for an
  // answer. It also moves n on, so n is the number of the next message to be added.
  const auto add = [&](json m) {
    m["id"] = fmt::format("m-demo-{}", n);
    box.messages.push_back(std::move(m));
    ++n;
  };
  while (box.messages.size() < count) {
    const Person& who = kPeople[pick(kPeople.size())];
    const Topic& topic = kTopics[pick(kTopics.size())];
    // More mail in the recent weeks than in the older ones.
    const double r = std::uniform_real_distribution<double>(0.0, 1.0)(rng);
    // Squaring r pulls ages towards zero: r = 0.5 gives 0.25 * 90 = 22.5 days, so about half of
    // the rounds fall in the newest quarter of the 90 days. Up to an hour in whole seconds is
    // added.
    const std::int64_t age =
        static_cast<std::int64_t>(r * r * 90.0 * kDayMs) + static_cast<std::int64_t>(pick(3600)) * 1000;
    // Keeps each first message at least five minutes old, which leaves room for the capped reply
    // times below to come after it.
    const std::int64_t at = now_ms - age - 5 * 60'000;
    const std::string subject = fill(topic.subject, n);
    // Named after the number of the first message in the conversation; the replies below reuse it.
    const std::string thread = fmt::format("t-demo-{}", n);
    const int roll = static_cast<int>(pick(100));
    // Out of 100 rolls, 62 go to the inbox, 26 to the archive, 6 to spam and 6 to the trash.
    const std::string folder = roll < 62 ? "inbox" : roll < 88 ? "archive" : roll < 94 ? "spam" : "trash";
    // The greeting uses the owner's name up to its first space, or all of it when there is none.
    json m = {{"threadId", thread},
              {"folder", folder},
              {"from", who.address},
              {"fromName", who.name},
              {"to", address},
              {"subject", subject},
              {"bodyText", fmt::format("Hi {},\n\n{}\n\nBest,\n{}",
                                       owner_name.substr(0, owner_name.find(' ')), topic.body, who.name)},
              {"receivedAt", at},
              // Fresh mail is more often unread.
              {"unread", age < 7 * kDayMs ? chance(55) : chance(8)},
              {"starred", chance(6)}};
    // The chance is drawn only when the topic has a label and the mail is not spam, so these
    // conditions also decide how far the generator moves.
    if (topic.label && folder != "spam" && chance(60)) m["label"] = topic.label;
    if (chance(12)) m["attachments"] = json::array({attachment_for(rng, n)});
    // Spam replaces the subject and sender chosen above but keeps the topic's body text.
    if (folder == "spam") {
      m["subject"] = "You have been selected for an exclusive offer";
      m["fromName"] = "Prize Desk";
      m["from"] = fmt::format("winner{}@prizes.example", n);
      m.erase("label");
    }
    add(m);
    // A conversation: the owner's reply, sometimes answered again.
    if (folder != "spam" && folder != "trash" && chance(30)) {
      // One to twenty hours after the message, but no later than a minute ago. A message ten
      // minutes old with a three-hour draw would otherwise be answered in the future. Since the
      // message is at least five minutes old, the reply still comes after it.
      const std::int64_t reply_at =
          std::min(at + static_cast<std::int64_t>(1 + pick(20)) * 3'600'000, now_ms - 60'000);
      add({{"threadId", thread},
           {"folder", "sent"},
           {"from", address},
           {"fromName", owner_name},
           {"to", who.address},
           {"subject", "Re: " + subject},
           {"bodyText", kReplies[pick(kReplies.size())]},
           {"receivedAt", reply_at},
           {"unread", false}});
      if (chance(45)) {
        // The cap is 30 seconds ago, later than the reply's cap of one minute, so the answer stays
        // the newest of the three even when both are capped.
        const std::int64_t back_at =
            std::min(reply_at + static_cast<std::int64_t>(1 + pick(10)) * 3'600'000, now_ms - 30'000);
        // Copying the first message keeps its thread, folder, sender, label and star. The
        // attachments are taken off again, and unread is decided by age alone: true within the
        // last two days.
        json back = m;
        back["subject"] = "Re: " + subject;
        back["bodyText"] = fmt::format("{}\n\n{}", kReplies[pick(kReplies.size())], who.name);
        back["receivedAt"] = back_at;
        back["unread"] = back_at > now_ms - 2 * kDayMs;
        back.erase("attachments");
        add(back);
      }
    }
  }
  // A few snoozed until the coming days, a few sends scheduled.
  for (int i = 0; i < 4; ++i) {
    const Topic& topic = kTopics[pick(kTopics.size())];
    const Person& who = kPeople[pick(16)];
    // For i = 0 the message arrived a day ago and sleeps for another 32 hours; for i = 3 it is
    // four days each way, plus the same eight hours. The arrival is a number in milliseconds, the
    // wake-up time RFC 3339 text.
    add({{"folder", "inbox"},
         {"from", who.address},
         {"fromName", who.name},
         {"to", address},
         {"subject", fill(topic.subject, n)},
         {"bodyText", topic.body},
         {"receivedAt", now_ms - static_cast<std::int64_t>(1 + i) * kDayMs},
         {"snoozedUntil",
          rfc3339_millis(now_ms + static_cast<std::int64_t>(1 + i) * kDayMs + 8 * 3'600'000)}});
  }
  for (int i = 0; i < 3; ++i) {
    const Person& who = kPeople[pick(16)];
    // A scheduled send sits in "drafts" and is told apart by its status. The three fall due two,
    // three and four days from now, so they are still pending when the mailbox is made.
    add({{"folder", "drafts"},
         {"status", "scheduled"},
         {"from", address},
         {"fromName", owner_name},
         {"to", who.address},
         {"subject", i == 0   ? "Monday kick-off"
                     : i == 1 ? "Reminder: timesheets"
                              : "Happy birthday!"},
         {"bodyText", "Written ahead, sent on time."},
         {"receivedAt", now_ms - 3'600'000},
         {"scheduledAt", rfc3339_millis(now_ms + static_cast<std::int64_t>(2 + i) * kDayMs)}});
  }
  return box;
}

}  // namespace fake_service
