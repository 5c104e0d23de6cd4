#pragma once
// German names and texts for the generated demo data.

#include <span>
#include <string_view>

namespace dbgen::detail {

std::span<const std::string_view> Surnames();
std::span<const std::string_view> FemaleFirstNames();
std::span<const std::string_view> MaleFirstNames();
std::span<const std::string_view> AppointmentRemarks();

}  // namespace dbgen::detail
