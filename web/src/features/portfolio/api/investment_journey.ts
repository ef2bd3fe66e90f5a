// The investment journey of a year and the years the service holds: `get_investment_journey`,
// `get_investment_journey_year`.
import { invoke } from "../../../libraries/core";

export const getInvestmentJourney = <T = unknown>(clientCode: string, year: string) => invoke<T>("get_investment_journey", { clientCode, year });

export const getInvestmentJourneyYear = <T = unknown>(clientCode: string) => invoke<T>("get_investment_journey_year", { clientCode });
