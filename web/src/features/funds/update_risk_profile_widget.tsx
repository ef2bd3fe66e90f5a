// Update Risk Profile.
import { UpdateRiskProfileWidget } from "./risk_profile";

export default UpdateRiskProfileWidget;
