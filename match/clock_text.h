// The match clock's text: whole minutes and whole seconds, both floored ("01:59" for 119.7 s,
// "00:59" for 59.99 s); minutes do not wrap at 60. The summary's time played reads the same.
#pragma once

#include <string>

namespace match {

std::string ClockText(double seconds);

}  // namespace match
