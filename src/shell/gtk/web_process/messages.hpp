#pragma once
// Names of the user messages between the UI process and the web process extension:
//   to a page:  kDeliver (s batch)        one batch of events (JSON text) for the page script
//               kCollectGarbage (b all)   a full collection now; with `all`, the process
//                                         releases memory as under critical pressure
//   to the UI:  kInvoke (s text)          a page script call, answered by kReply (s text) or
//                                         kRefused (s reason)
namespace shell::gtk::page_messages {

inline constexpr char kDeliver[] = "shell:deliver";
inline constexpr char kCollectGarbage[] = "shell:collect-garbage";
inline constexpr char kInvoke[] = "shell:invoke";
inline constexpr char kReply[] = "shell:reply";
inline constexpr char kRefused[] = "shell:refused";

}  // namespace shell::gtk::page_messages
