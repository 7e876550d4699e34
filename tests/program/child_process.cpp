/*
 * Forks a child that runs a given body and collects the notes it sends over a pipe. RunInChild
 * makes the pipe before the fork; the child keeps the write end in notesFd, where WriteNote finds
 * it, and leaves through _exit with the body's result. The parent reads up to the end of the pipe
 * or the deadline, reaps the child and only then parses the text.
 */
#include "child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

namespace tembrix::testing {
namespace {

// The child's end of the pipe.
int notesFd = -1;

std::string Escaped(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    if (c == '\\') {
      escaped += "\\\\";
    } else if (c == '\n') {
      escaped += "\\n";
    } else if (c == '\t') {
      escaped += "\\t";
    } else {
      escaped += c;
    }
  }
  return escaped;
}

// Undoes Escaped: a backslash and n become a newline, two backslashes become one, and a lone
// backslash at the very end stays.
std::string Unescaped(std::string_view text) {
  std::string plain;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[++i];
      plain += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    } else {
      plain += text[i];
    }
  }
  return plain;
}

Notes ParseNotes(const std::string& text) {
  Notes notes;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    const std::size_t tab = line.find('\t');
    if (tab != std::string_view::npos) {
      notes.emplace_back(std::string(line.substr(0, tab)), Unescaped(line.substr(tab + 1)));
    }
    start = end + 1;
  }
  return notes;
}

// Everything the child writes until it ends, or until the deadline (then true).
bool ReadUntilEnd(int fd, std::chrono::steady_clock::time_point deadline, std::string& text) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return true;
    pollfd waiting{fd, POLLIN, 0};
    // A timeout or an interrupting signal goes back to the top, where the time left is worked out
    // again.
    if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) return false;
    text.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

ChildEnd RunInChild(const std::function<int()>& body, std::chrono::seconds deadline) {
  ChildEnd end;
  int notes[2];
  if (pipe2(notes, O_CLOEXEC) != 0) {
    end.notes.emplace_back("script.error", "no pipe");
    return end;
  }
  // Empties the stdio buffers first; the child would inherit unwritten output, and it could appear
  // twice.
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    close(notes[0]);
    notesFd = notes[1];
    _exit(body());
  }
  // While the parent held this end too, read would not report the end when the child exits.
  close(notes[1]);
  if (child < 0) {
    close(notes[0]);
    end.notes.emplace_back("script.error", "no child process");
    return end;
  }
  std::string text;
  end.timedOut = ReadUntilEnd(notes[0], std::chrono::steady_clock::now() + deadline, text);
  if (end.timedOut) kill(child, SIGKILL);
  close(notes[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // SIGKILL is signal 9, so a child killed at the deadline gives 137.
  end.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  end.notes = ParseNotes(text);
  return end;
}

// The key goes out unescaped, so it must hold no tab or newline: ParseNotes splits at the first
// tab.
void WriteNote(std::string_view key, std::string_view value) {
  const std::string line = std::string(key) + "\t" + Escaped(value) + "\n";
  for (std::size_t written = 0; written < line.size();) {
    const ssize_t n = write(notesFd, line.data() + written, line.size() - written);
    if (n <= 0) return;
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace tembrix::testing
