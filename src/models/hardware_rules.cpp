// The hardware-version rules: which of the two label sets the three hardware fields of the E1
// and TIM families carry. Older units report CPU, test set and battery in these places, newer
// ones display, CPU and test set. The rules relabel only; the values stay.
#include <algorithm>
#include <cctype>
#include <string_view>

#include "core/text_util.h"
#include "models/model_selection.h"

namespace kad {
namespace {

constexpr std::string_view kOldE1Types[] = {"a",  "b",  "c", "d",  "e",  "f",  "g",  "h",  "i",  "ia",
                                            "j",  "k",  "l", "la", "lb", "m",  "ma", "mb", "mc", "n",
                                            "na", "nb", "nc", "nd", "o", "oa", "ob", "oc", "od"};
constexpr std::string_view kOldTimTypes[] = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "ia", "j", "k", "m"};

template <std::size_t N>
bool contains(const std::string_view (&set)[N], const std::string& type) {
  return std::find(std::begin(set), std::end(set), type) != std::end(set);
}


}  // namespace

void ModelSelection::verificaHardZ() {
  const auto model = normalizedModel(currentModel_);
  const char* testSet = model == EquipmentModel::E1 ? "TSET" : "TIM";
  bool old = false;
  switch (model) {
    case EquipmentModel::E1:
    case EquipmentModel::TIM: {
      const bool byHand = operatorWorksByHand(s_.profile, model);
      if (byHand) {
        old = v_.botaoZ.checked();
      } else {
        const std::string type = asciiLower(v_.EditTipoHard.text());
        old = model == EquipmentModel::E1 ? contains(kOldE1Types, type) : contains(kOldTimTypes, type);
      }
      break;
    }
    case EquipmentModel::TIMSK:
      break;
    default:
      return;
  }
  if (old) {
    captionHardwareLabel(v_.lblCPU, "CPU");
    captionHardwareLabel(v_.lblEQUIP, testSet);
    captionHardwareLabel(v_.lblBAT, nullptr);
  } else {
    captionHardwareLabel(v_.lblCPU, "LCD");
    captionHardwareLabel(v_.lblEQUIP, "CPU");
    captionHardwareLabel(v_.lblBAT, testSet);
  }
}

}  // namespace kad
