#pragma once

// Widgets, alerts and the printer belong to the window's thread. Code that may be
// reached from a worker by mistake asks check() first: off that thread it logs what
// was refused and the caller does without (an alert is answered as if its window had
// been closed). Tests make such a call fatal, so that a mistake cannot hide there.
namespace GuiThread {

// Whether the calling thread is the application's own (true without an application,
// where no other thread can have started widgets either).
bool isCurrent();

// isCurrent(); otherwise logs "<what> refused off the window's thread" and, when
// fatal(), aborts.
bool check(const char *what);

void setFatal(bool fatal);
bool fatal();

} // namespace GuiThread
